// SPDX-License-Identifier: GPL-3.0-or-later
#include "dotnet_recorder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace corvel::test {

namespace {

// The record path is read from a file beside the program (its own path + ".record"), so one
// build serves every place a test puts it.
const char RecorderSource[] = R"cs(
using System;
using System.IO;
using System.Reflection;
using System.Text;

static class Recorder {
    static int Main(string[] args) {
        var utf8 = new UTF8Encoding(false);
        string self = Assembly.GetExecutingAssembly().Location;
        string record = File.ReadAllText(self + ".record", utf8).Trim();
        var lines = new StringBuilder();
        foreach (string a in args)
            lines.Append(a).Append('\n');
        File.WriteAllText(record + ".part", lines.ToString(), utf8);
        File.Move(record + ".part", record);
        var output = new StreamWriter(Console.OpenStandardOutput(), utf8);
        output.AutoFlush = true;
        output.Write("stand-in started\n");
        foreach (string a in args) {
            if (File.Exists(a))
                output.Write("stand-in found " + a + "\n");
        }
        output.Write("stand-in done\n");
        // A running game: with a ".hold" file beside the program it keeps its SD card image
        // open, as the emulator does, until it is ended (or two minutes pass).
        if (File.Exists(self + ".hold")) {
            foreach (string a in args) {
                if (a.StartsWith("-mmc=")) {
                    var card = new FileStream(a.Substring(5), FileMode.Open, FileAccess.Read,
                                              FileShare.ReadWrite);
                    System.Threading.Thread.Sleep(120000);
                    card.Dispose();
                }
            }
        }
        return 0;
    }
}
)cs";

// Builds the recorder unless an earlier test process already did; a build goes to a unique
// name first and is renamed into place, so processes running side by side never see half of it.
QString builtRecorder() {
    // The build's name carries the first 12 hex characters of the source's SHA-1. Editing the
    // source therefore yields a new file, and an older build is not reused.
    const QByteArray hash =
        QCryptographicHash::hash(RecorderSource, QCryptographicHash::Sha1).toHex().left(12);
    const QString built = QCoreApplication::applicationDirPath() +
                          QStringLiteral("/dotnet-recorder-") + QString::fromLatin1(hash) +
                          QStringLiteral(".exe");
    // An existing build is used as it is; the rename step below is what keeps it from ever being
    // seen half written.
    if (QFileInfo::exists(built))
        return built;
    // The work folder and the compiler output in it are deleted when this function returns, after
    // the output has been copied out.
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("recorder.cs"));
    QFile file(source);
    // A source that cannot be written gives an empty path, which the caller treats as failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(RecorderSource) < 0)
        return QString();
    file.close();
    const QString output = work.filePath(QStringLiteral("recorder.exe"));
    QProcess mcs;
    // Merging the channels lets readAll return the compiler's diagnostics for the failure message.
    mcs.setProcessChannelMode(QProcess::MergedChannels);
    mcs.start(QStringLiteral("mcs"),
              {QStringLiteral("-nologo"), QStringLiteral("-out:") + output, source});
    // A build still running after 120 s counts as failed, the same as a non-zero exit code.
    if (!mcs.waitForFinished(120000) || mcs.exitCode() != 0) {
        ADD_FAILURE() << "mcs could not build the .NET recorder: "
                      << mcs.errorString().toStdString() << "\n"
                      << mcs.readAll().toStdString();
        return QString();
    }
    // The staged name adds this process's id, so two processes building at once copy to different
    // files.
    const QString staged =
        built + QStringLiteral(".") + QString::number(QCoreApplication::applicationPid());
    if (!QFile::copy(output, staged))
        return QString();
    // rename(2) replaces atomically; another process's identical build may already be there.
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(built).constData()))
        QFile::remove(staged);
    return built;
}

} // namespace

// The old file is removed first because QFile::copy does not overwrite an existing target. The
// sidecar holds the record path with no newline, and the recorder trims what it reads. An empty
// recordPath writes zero bytes, so the function returns false.
bool placeDotnetRecorder(const QString& exePath, const QString& recordPath) {
    const QString built = builtRecorder();
    if (built.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(exePath).absolutePath());
    QFile::remove(exePath);
    if (!QFile::copy(built, exePath))
        return false;
    // The owner's execute bit is set so that the copied program can be run from exePath.
    QFile::setPermissions(exePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile sidecar(exePath + QStringLiteral(".record"));
    if (!sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return sidecar.write(recordPath.toUtf8()) > 0;
}

} // namespace corvel::test

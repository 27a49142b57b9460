// SPDX-License-Identifier: GPL-3.0-or-later
#include "launch_fixture.h"

#include "support/dotnet_recorder.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace corvel::test {

// The prerequisites are written before start(), so the application finds them when it starts. The
// image is 512 zero bytes, and the image tool is a script that exits 0.
void LaunchFixture::SetUp() {
    AppFixture::SetUp();
    placeEmulator(QStringLiteral("cspect/cspect.exe"));
    writeFile(QStringLiteral("hdfmonkey/hdfmonkey"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(startFolder() + QStringLiteral("hdfmonkey/hdfmonkey"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(QStringLiteral("img/test.img"), QByteArray(512, '\0'));
    start();
    dispatchPending();
    // The image path is stored in double quotes; tests that want the bare form set it themselves.
    m_state.imagePath = u'"' + imageFile() + u'"';
}

void LaunchFixture::TearDown() {
    // Clears the opener variable that useRecordingOpener may have set, so it does not reach later
    // tests in the same process.
    qunsetenv("CORVEL_OPENER");
    AppFixture::TearDown();
}

QString LaunchFixture::writeRecorder(const QString& relative, const QString& record) const {
    const QString recordPath = startFolder() + record;
    // Each argument is printed raw, one a line, into a .part file that is then renamed. A reader
    // waiting for the record therefore never sees it half written.
    const QByteArray script = "#!/bin/sh\n"
                              "rec='" +
                              recordPath.toUtf8() +
                              "'\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$rec.part\"\n"
                              "mv \"$rec.part\" \"$rec\"\n"
                              "echo \"stand-in started\"\n"
                              "echo \"stand-in done\"\n";
    const QString path = writeFile(relative, script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void LaunchFixture::placeEmulator(const QString& relative) const {
    ASSERT_TRUE(placeDotnetRecorder(startFolder() + relative,
                                    startFolder() + QString::fromLatin1(EmulatorRecord)));
}

QStringList LaunchFixture::recordedArgs(const QString& record) const {
    const QString path = startFolder() + record;
    // Waits up to ten seconds for the record; a time-out and an unreadable file both give an empty
    // list.
    if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 10000))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList args = QString::fromUtf8(file.readAll()).split(u'\n');
    // "a\nb\n" splits into a, b and an empty string. A run with no arguments leaves an empty file
    // whose single empty piece is removed, so it also yields an empty list.
    args.removeLast(); // after the last line end
    return args;
}

void LaunchFixture::removeRecord(const QString& record) const {
    QFile::remove(startFolder() + record);
}

void LaunchFixture::useRecordingOpener() {
    const QString opener =
        writeRecorder(QStringLiteral("opener.sh"), QString::fromLatin1(OpenerRecord));
    qputenv("CORVEL_OPENER", opener.toUtf8());
}

QStringList LaunchFixture::launchLines() const {
    QStringList lines;
    for (const QString& line : logLines()) {
        if (line.startsWith(QStringLiteral("Launching CSpect ")))
            lines << line;
    }
    return lines;
}

void LaunchFixture::clickButton(ControlId id) {
    // dispatchPending runs the work the click queued before the caller checks any results.
    static_cast<QPushButton*>(window().control(id))->click();
    dispatchPending();
}

} // namespace corvel::test

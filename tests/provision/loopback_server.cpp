// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopback_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvel::test {

// Output is merged into one channel and never read, so only the outcome counts: false when the
// program cannot start, is still running after 60 seconds, crashes, or exits with any code but 0.
bool runProgram(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // An empty folder leaves the child in the caller's working directory.
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

LoopbackServer::LoopbackServer() {
    const QString cert = m_keys.filePath(QStringLiteral("cert.pem"));
    const QString key = m_keys.filePath(QStringLiteral("key.pem"));
    const bool keysMade =
        runProgram(QStringLiteral("openssl"),
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                    QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    QStringList arguments = {QStringLiteral(CORVEL_HTTP_SERVER_SCRIPT), QStringLiteral("--root"),
                             m_root.path()};
    // When openssl fails, the script is started without --cert and --key rather than not at all.
    if (keysMade)
        arguments << QStringLiteral("--cert") << cert << QStringLiteral("--key") << key;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"), arguments);
    // If python does not start within 10 seconds, both ports stay 0 and running() reports false.
    if (!m_process.waitForStarted(10000))
        return;
    // This waits in rounds of up to 10 seconds until a whole line is buffered. A round that times
    // out or fails ends the loop, and the readLine below then gets whatever is there, possibly
    // nothing.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    // The first line must read "PORTS <http> <https>". For example, "PORTS 41000 41001" sets the
    // ports to 41000 and 41001. Any other line leaves both at 0, and toInt gives 0 for a word that
    // is not a number.
    const QStringList words = QString::fromUtf8(m_process.readLine()).trimmed().split(u' ');
    if (words.size() == 3 && words[0] == QStringLiteral("PORTS")) {
        m_httpPort = words[1].toInt();
        m_httpsPort = words[2].toInt();
    }
}

// The process is killed and reaped before the members are destroyed in reverse order, so m_process
// goes before the key and root folders are removed.
LoopbackServer::~LoopbackServer() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

// The path is appended as given after the slash, with no encoding. Before the ports are known the
// URL carries port 0.
QString LoopbackServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_httpPort) + path;
}

QString LoopbackServer::httpsUrl(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_httpsPort) + path;
}

// root() ends in '/', so a name such as "files/x.txt" lands in a subfolder, which mkpath creates
// first. If the file cannot be opened, nothing is written but the path is still returned.
QString LoopbackServer::serve(const QString& name, const QByteArray& bytes) const {
    const QString path = root() + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Each file is written flat into a staging folder, and zip -j stores it without its folder part,
// so a name containing '/' fails to open and gives false. The output archive is removed first
// because zip adds to an existing archive instead of replacing it.
bool makeZip(const QString& zipPath, const QList<std::pair<QString, QByteArray>>& files) {
    QTemporaryDir staging;
    QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-j"), zipPath};
    for (const auto& [name, bytes] : files) {
        QFile file(staging.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        arguments << file.fileName();
    }
    QFile::remove(zipPath);
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    return runProgram(QStringLiteral("zip"), arguments);
}

// mkfs.fat -C creates the image file itself, sized in KiB blocks. A failure gives an empty array,
// and the temporary folder is gone once the bytes are read.
QByteArray makeFatImage(int kibibytes) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fat.img"));
    if (!runProgram(QStringLiteral("mkfs.fat"),
                    {QStringLiteral("-C"), path, QString::number(kibibytes)}))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace corvel::test

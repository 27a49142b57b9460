// SPDX-License-Identifier: GPL-3.0-or-later
#include "process.h"

#include "program_resolution.h"

#include <QProcess>

namespace corvel::platform {

// The QProcess is owned through a pointer, so the header only declares the class.
CapturedProcess::CapturedProcess() : m_process(std::make_unique<QProcess>()) {}

CapturedProcess::~CapturedProcess() {
    // A child still running at destruction is killed and given up to one second to finish.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool CapturedProcess::start(const ResolvedProgram& target, const QString& workingFolder,
                            Output output) {
    // With standard input on the null device, a child that reads input sees its end at once and
    // never waits.
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Captured standard error is read only at the end; Qt drains it as it comes, so a chatty
    // child never stalls on a full pipe.
    m_process->setProcessChannelMode(output == Output::Forwarded ? QProcess::ForwardedChannels
                                                                 : QProcess::SeparateChannels);
    // A long run that is not asked for its reason (the emulator) must not pile up what it
    // writes to standard error.
    if (output == Output::WithoutErrors)
        m_process->setStandardErrorFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty())
        m_process->setWorkingDirectory(workingFolder);
    // Opened read-only, the child's standard input is never written.
    m_process->start(target.program, target.arguments, QIODevice::ReadOnly);
    // -1 means waiting without a time limit until the child has started or failed to.
    return m_process->waitForStarted(-1);
}

QString CapturedProcess::startError() const {
    return m_process->errorString();
}

bool CapturedProcess::running() const {
    return m_process->state() != QProcess::NotRunning;
}

bool CapturedProcess::active() const {
    // Output already buffered keeps the process active after the child ends, so the last lines are
    // still read.
    return running() || m_process->bytesAvailable() > 0;
}

qint64 CapturedProcess::bytesWaiting() const {
    return m_process->bytesAvailable();
}

QString CapturedProcess::readOutputLine(const std::function<void()>& waitForMore) {
    // waitForMore has to run the event loop; only then does new output arrive. The loop stops at a
    // complete line or once the child has ended.
    while (!m_process->canReadLine() && running())
        waitForMore();
    // After the end, any unterminated rest is returned as the last line; when nothing is left, the
    // result is "".
    QByteArray bytes = m_process->canReadLine() ? m_process->readLine() : m_process->readAll();
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    // "a\r\n" gives "a"; a CR inside a line disappears too.
    bytes.replace("\r", "");
    return QString::fromUtf8(bytes);
}

QString CapturedProcess::errorOutput() {
    return QString::fromUtf8(m_process->readAllStandardError()).trimmed();
}

int CapturedProcess::exitCode() const {
    // A crash counts as an abnormal exit, whose exit code is meaningless, so -1 is reported.
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

bool startDetached(const ResolvedProgram& target, const QString& workingFolder, QString* error) {
    QProcess process;
    process.setProgram(target.program);
    process.setArguments(target.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // The detached child outlives the local QProcess object.
    const bool started = process.startDetached();
    if (!started && error)
        *error = process.errorString();
    return started;
}

} // namespace corvel::platform

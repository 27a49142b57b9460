// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <QString>
#include <QStringList>

class QProcess;

namespace corvel::platform {

struct ResolvedProgram;

// A child the GUI thread waits on. Hidden with its standard output captured, and its standard
// error too where a run's failure needs its reason; or, for a program with a window of its own
// (an editor), with both forwarded to ours. Its output and exit arrive through Qt's event loop,
// so waiting for them is a sleep in that loop rather than a poll.
class CapturedProcess final {
public:
    enum class Output { Captured, WithoutErrors, Forwarded };

    CapturedProcess();
    ~CapturedProcess();
    CapturedProcess(const CapturedProcess&) = delete;
    CapturedProcess& operator=(const CapturedProcess&) = delete;

    // Starts target.program with target.arguments, each one argv element, in workingFolder (""
    // for the current one). On failure startError() says why.
    bool start(const ResolvedProgram& target, const QString& workingFolder,
               Output output = Output::Captured);
    QString startError() const;
    // True while the child runs, and after its end while captured output is still unread.
    bool active() const;
    bool running() const;
    qint64 bytesWaiting() const;
    // Reads up to and including the next LF (or the end of the output), calling waitForMore
    // (a sleep in the event loop) for the rest of a partial line; CRs are dropped wherever they
    // stand; UTF-8.
    QString readOutputLine(const std::function<void()>& waitForMore);
    // What the ended child wrote to standard error, UTF-8, without surrounding white space.
    QString errorOutput();
    // The exit code, or -1 when the child was ended by a signal.
    int exitCode() const;

private:
    std::unique_ptr<QProcess> m_process;
};

// Starts a child, not captured, not waited for; its standard output goes nowhere, so it can
// never stall on a full pipe. On failure returns false and error says why.
bool startDetached(const ResolvedProgram& target, const QString& workingFolder,
                   QString* error = nullptr);

} // namespace corvel::platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool_runner.h"

#include "platform/process.h"
#include "platform/program_resolution.h"

namespace corvel {

namespace {

// A listing shows the up row first whenever it is below the root; the browser colours it.
void prepareImageList(AppState& state) {
    state.window->clearImageRows();
    if (!state.imageDir.isEmpty())
        state.window->appendImageRow({QString(), UpRowName, QString(), QString()});
}

using LineTaker = std::function<void(const QString&)>;

LineTaker lineTaker(AppState& state, int mode) {
    if (mode == Listing)
        return [&state](const QString& line) { state.entries.push_back(parseListingLine(line)); };
    if (mode == Logged)
        return [&state](const QString& line) { state.window->logLine(line); };
    return [](const QString&) {};
}

Error notStarted(const QString& program, const QString& reason) {
    return makeError(ErrorKind::NotStarted, program + QStringLiteral(": ") + reason);
}

// The GUI thread blocks here for the whole run. It never spins: with fewer than two bytes to
// read it sleeps in the event loop until the child writes or ends. A single byte left after the
// end is read as the last line, so the loop always finishes. Window events are handled on every
// pass and the UiEvents they produce are dropped, so the dispatcher is never re-entered.
ToolExit readUntilEnd(AppState& state, platform::CapturedProcess& process,
                      const LineTaker& takeLine) {
    while (process.active()) {
        if (process.bytesWaiting() > 1 || !process.running())
            takeLine(process.readOutputLine([&state] { state.events.sleepUntilWoken(); }));
        else
            state.events.sleepUntilWoken();
        state.events.pumpOneWindowEvent();
    }
    return ToolExit{process.exitCode(), process.errorOutput()};
}

Result<ToolExit> runReading(AppState& state, const platform::ResolvedProgram& target,
                            platform::CapturedProcess::Output output, const QString& workingFolder,
                            const LineTaker& takeLine) {
    platform::CapturedProcess process;
    if (!process.start(target, workingFolder, output))
        return notStarted(target.program, process.startError());
    return readUntilEnd(state, process, takeLine);
}

// The image tool's reasons come on standard error; what others write there is not read.
Result<ToolExit> runCaptured(AppState& state, const platform::ResolvedProgram& target, int mode,
                             const QString& workingFolder) {
    const auto output = mode == Logged ? platform::CapturedProcess::Output::WithoutErrors
                                       : platform::CapturedProcess::Output::Captured;
    return runReading(state, target, output, workingFolder, lineTaker(state, mode));
}

Result<ToolExit> runDetached(const platform::ResolvedProgram& target,
                             const QString& workingFolder) {
    QString reason;
    if (!platform::startDetached(target, workingFolder, &reason))
        return notStarted(target.program, reason);
    return ToolExit{};
}

// A program with a window of its own (the settings editor): the main window keeps painting while
// it runs, as during any tool run, but takes no input until it has ended.
Result<ToolExit> runVisibleAndWait(AppState& state, const platform::ResolvedProgram& target,
                                   const QString& workingFolder) {
    platform::CapturedProcess process;
    if (!process.start(target, workingFolder, platform::CapturedProcess::Output::Forwarded))
        return notStarted(target.program, process.startError());
    state.window->setAcceptsInput(false);
    while (process.running())
        state.events.sleepUntilWoken();
    state.window->setAcceptsInput(true);
    return ToolExit{process.exitCode(), QString()};
}

// The tool's reason is its last line of standard error, without the "Error: " every one starts
// with; a tool that said nothing is described by how it ended.
QString refusalReason(const ToolExit& exit) {
    QString reason = exit.errorText.section(u'\n', -1).trimmed();
    if (reason.startsWith(QStringLiteral("Error: ")))
        reason.remove(0, 7);
    if (!reason.isEmpty())
        return reason;
    if (exit.code < 0)
        return QStringLiteral("the image tool was ended by a signal");
    return QStringLiteral("the image tool ended with exit code ") + QString::number(exit.code);
}

} // namespace

Status toolRunStatus(const Result<ToolExit>& run, const QString& what) {
    if (!run)
        return makeError(ErrorKind::NotStarted,
                         what + QStringLiteral(" failed: the image tool could not be started (") +
                             run.message() + u')');
    if (run->code != 0)
        return makeError(ErrorKind::Failed,
                         what + QStringLiteral(" failed: ") + refusalReason(*run));
    return succeeded();
}

Result<ToolExit> runTool(AppState& state, const QString& program, const QStringList& arguments,
                         int mode, const QString& workingFolder) {
    const auto target = [&] { return platform::resolveProgram(program, arguments); };
    switch (mode) {
    case Listing:
        prepareImageList(state);
        return runCaptured(state, target(), mode, workingFolder);
    case Quiet:
    case Logged:
        return runCaptured(state, target(), mode, workingFolder);
    case Detached:
        return runDetached(target(), workingFolder);
    case WaitVisible: {
        const platform::ResolvedProgram resolved = target();
        if (!resolved.editFile)
            return runVisibleAndWait(state, resolved, workingFolder);
        if (state.ops.editTextFile)
            state.ops.editTextFile(state, *resolved.editFile);
        return ToolExit{};
    }
    default:
        return notStarted(program,
                          QStringLiteral("no such run mode (") + QString::number(mode) + u')');
    }
}

Status runImageCommand(AppState& state, const ArgumentList& command, const QString& what) {
    const Status status = toolRunStatus(
        runTool(state, state.hdfmonkeyExe, command.arguments(), Quiet, QString()), what);
    if (!status)
        state.window->logLine(status.message());
    return status;
}

Result<ToolExit> runCustomCommand(AppState& state, const QString& command,
                                  const QString& imagePath) {
    return runCaptured(state, platform::customCommandProgram(command, imagePath), Logged,
                       QString());
}

Result<ToolExit> runToolReading(AppState& state, const QString& program,
                                const QStringList& arguments, const LineTaker& takeLine) {
    return runReading(state, platform::resolveProgram(program, arguments),
                      platform::CapturedProcess::Output::Captured, QString(), takeLine);
}

DirEntry parseListingLine(const QString& line) {
    const QStringList fields = line.split(u'\t');
    const QString second = fields.size() > 1 ? fields[1] : QString();
    if (line.startsWith(QStringLiteral("[DIR]")))
        return {second, QString(), QStringLiteral("DIR")};
    return {second, fields[0], QStringLiteral("FILE")};
}

} // namespace corvel

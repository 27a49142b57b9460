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

// The GUI thread blocks here for the whole run. It never spins: with fewer than two bytes to
// read it sleeps in the event loop until the child writes or ends. A single byte left after the
// end is read as the last line, so the loop always finishes. Window events are handled on every
// pass and the UiEvents they produce are dropped, so the dispatcher is never re-entered.
int readUntilEnd(AppState& state, platform::CapturedProcess& process, const LineTaker& takeLine) {
    while (process.active()) {
        if (process.bytesWaiting() > 1 || !process.running())
            takeLine(process.readOutputLine([&state] { state.events.sleepUntilWoken(); }));
        else
            state.events.sleepUntilWoken();
        state.events.pumpOneWindowEvent();
    }
    return process.exitCode();
}

int runCaptured(AppState& state, const QString& program, const QString& arguments, int mode,
                const QString& workingFolder) {
    platform::CapturedProcess process;
    if (!process.start(program, arguments, workingFolder))
        return ToolNotStarted;
    return readUntilEnd(state, process, lineTaker(state, mode));
}

} // namespace

int runTool(AppState& state, const QString& program, const QString& arguments, int mode,
            const QString& workingFolder) {
    switch (mode) {
    case Listing:
        prepareImageList(state);
        return runCaptured(state, program, arguments, mode, workingFolder);
    case Quiet:
    case Logged:
        return runCaptured(state, program, arguments, mode, workingFolder);
    case Detached:
        platform::startDetached(program, arguments, workingFolder);
        return ToolNotStarted;
    case WaitVisible: {
        const platform::ResolvedProgram target =
            platform::resolveProgram(program, arguments, workingFolder);
        if (!target.editFile)
            platform::runAndWait(target, workingFolder);
        else if (state.ops.editTextFile)
            state.ops.editTextFile(state, *target.editFile);
        return 0;
    }
    default:
        return ToolNotStarted;
    }
}

int runToolReading(AppState& state, const QString& program, const QString& arguments,
                   const std::function<void(const QString&)>& takeLine) {
    platform::CapturedProcess process;
    if (!process.start(program, arguments, QString()))
        return ToolNotStarted;
    return readUntilEnd(state, process, takeLine);
}

int runCustomCommand(AppState& state, const QString& command, const QString& imagePath) {
    platform::CapturedProcess process;
    if (!process.start(platform::customCommandProgram(command, imagePath), QString()))
        return ToolNotStarted;
    return readUntilEnd(state, process, lineTaker(state, Logged));
}

DirEntry parseListingLine(const QString& line) {
    const QStringList fields = line.split(u'\t');
    const QString second = fields.size() > 1 ? fields[1] : QString();
    if (line.startsWith(QStringLiteral("[DIR]")))
        return {second, QString(), QStringLiteral("DIR")};
    return {second, fields[0], QStringLiteral("FILE")};
}

} // namespace corvel

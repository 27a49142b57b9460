// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulator_launch.h"

#include "core/argument_list.h"
#include "imagetool/tool_runner.h"
#include "launch_checks.h"
#include "platform/files.h"
#include "platform/program_resolution.h"
#include "provision/prerequisites.h"

#include <QDir>

namespace corvel {

namespace {

const QString LaunchingPrefix = QStringLiteral("Launching CSpect ");

// The emulator's options for each two-entry combo belong to its second entry, whatever the
// entry's caption says.
void addSecondEntryOption(ArgumentList& options, const MainWindowPort& window, ControlId combo,
                          const QString& option) {
    if (window.comboIndex(combo) == 1)
        options.add(option);
}

// The "Launching CSpect " line is always the first trace of a launch; when the emulator cannot
// be started at all, one more line says why, since nothing else would.
bool emulatorStartable(AppState& state) {
    const auto problem = platform::programStartProblem(state.cspectExe);
    if (problem)
        state.window->logLine(QStringLiteral("CSpect could not be started: ") + *problem);
    return !problem;
}

void launchEmulator(AppState& state, const ArgumentList& arguments, int mode) {
    if (!emulatorRuntimeReady(state))
        return;
    state.window->logLine(LaunchingPrefix + arguments.text());
    if (!emulatorStartable(state))
        return;
    const Result<ToolExit> run =
        runTool(state, state.cspectExe, arguments.arguments(), mode, QString());
    if (!run)
        state.window->logLine(QStringLiteral("CSpect could not be started: ") + run.message());
}

} // namespace

// The screen option shows with a blank after it, so the launch line reads as it always has, two
// blanks before the next option.
ArgumentList buildEmulatorOptions(const AppState& state) {
    const MainWindowPort& w = *state.window;
    const QString screen =
        QStringLiteral("-w") + QString::number(w.comboIndex(ControlId::ScreenSizeCombo) + 1);
    ArgumentList options;
    options.addShown(screen, screen + u' ');
    addSecondEntryOption(options, w, ControlId::JoystickCombo, QStringLiteral("-joy"));
    addSecondEntryOption(options, w, ControlId::SoundCombo, QStringLiteral("-sound"));
    addSecondEntryOption(options, w, ControlId::VsyncCombo, QStringLiteral("-vsync"));
    addSecondEntryOption(options, w, ControlId::HertzCombo, QStringLiteral("-60"));
    if (state.escSetting == QStringLiteral("1"))
        options.add(QStringLiteral("-esc"));
    return options;
}

ArgumentList nextZXOSArguments(const AppState& state) {
    ArgumentList arguments = buildEmulatorOptions(state);
    for (const char* word : {"-r", "-basickeys", "-tv", "-zxnext", "-nextrom", "-brk"})
        arguments.add(QString::fromLatin1(word));
    const QString mmc = QStringLiteral("-mmc=");
    arguments.addShown(mmc + unquotedImagePath(state.imagePath), mmc + state.imagePath);
    return arguments;
}

void launchNexFile(AppState& state, const QString& folder, const QString& name) {
    ensurePrerequisites(state);
    if (state.prerequisitesMissing)
        return;
    // The card folder is the start folder; the program follows as an argument of its own.
    ArgumentList arguments = buildEmulatorOptions(state);
    arguments.add(QStringLiteral("-brk")).add(QStringLiteral("-zxnext"));
    arguments.add(QStringLiteral("-mmc=.") + QDir::separator()).addQuoted(folder + name);
    launchEmulator(state, arguments, Logged);
}

// The desktop's opener takes the place of "cmd.exe /c" + the quoted name here, so that the
// name reaches it as one argument whatever characters it holds and no shell ever reads it.
void openWithAssociation(AppState& state, const QString& folder, const QString& name) {
    (void)state;
    platform::openWithAssociatedProgram(folder, name);
}

void launchNextZXOS(AppState& state) {
    ensurePrerequisites(state);
    if (state.prerequisitesMissing)
        return;
    launchEmulator(state, nextZXOSArguments(state), Detached);
}

// The custom command may change folders; the program's own working directory is put back so
// later relative paths (the settings file) still resolve in the start folder. The image path
// goes to the command as a parameter of its own, without the quotes it may be stored with, so
// whatever its name holds it stays a name.
void launchCustom(AppState& state) {
    const QString workingDir = platform::workingDirectory();
    const Result<ToolExit> run = runCustomCommand(
        state, state.customCommand, QDir::fromNativeSeparators(unquotedImagePath(state.imagePath)));
    if (!run)
        state.window->logLine(QStringLiteral("The custom command could not be started: ") +
                              run.message());
    platform::setWorkingDirectory(workingDir);
}

} // namespace corvel

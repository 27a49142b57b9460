// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/install_layout.h"
#include "platform/termination.h"
#include "settings.h"

namespace corvel {

// The title comes from the state, so the first log line names the program as setDefaults left it.
QString greetingCreditLine(const QString& titleText) {
    return titleText + QStringLiteral(" - by the Corvel developers, 2022");
}

QString emulatorCreditLine() {
    return QStringLiteral("CSpect emulator by Mike Dailly - www.cspect.org");
}

QString imageToolCreditLine() {
    return QStringLiteral("HDF Monkey disk image tool by Matt Westcott");
}

// The text carries its own "\r\n" line breaks, so the about box that startUp shows has four lines.
QString aboutText() {
    return QStringLiteral("Corvel by the Corvel developers - December 2022\r\n"
                          "A front end for CSpect & HDFMonkey\r\n"
                          "Corvel can automatically download all\r\n"
                          "required files for launch NextZXOS.");
}

// Every path starts from the working directory at start-up, which runApplication has just made the
// start folder. explorePath and startDir begin equal, and the tool paths are joined to that
// directory with no separator added.
static void setDefaults(AppState& state) {
    state.cspectZip = QStringLiteral("CSpect2_15_01.zip");
    state.entries.clear();
    state.imagePath.clear();
    state.explorePath = platform::workingDirectory();
    state.startDir = state.explorePath;
    state.hdfmonkeyExe = state.explorePath + QStringLiteral("hdfmonkey/hdfmonkey");
    state.cspectExe = state.explorePath + QStringLiteral("cspect/cspect.exe");
    state.imageDir.clear();
    state.prerequisitesMissing = 0;
    state.customCommand.clear();
    state.escSetting = QStringLiteral("0");
    state.titleText = QStringLiteral("CORVEL - v1.4");
}

// This runs before loadSettings, so these combo indexes and the hidden custom button stay only
// where the settings file gives no value of its own.
static void applyControlDefaults(AppState& state) {
    MainWindowPort& w = *state.window;
    w.setLaunchCustomVisible(false);
    w.setExplorerColumnWidth(0, 280);
    w.setExplorerColumnWidth(1, 60);
    w.setExplorerColumnWidth(3, 0);
    w.setImageListAcceptsDrops(true);
    w.setExplorerAcceptsDrops(true);
    w.setComboIndex(ControlId::ScreenSizeCombo, 1);
    w.setComboIndex(ControlId::SoundCombo, 0);
    w.setComboIndex(ControlId::VsyncCombo, 0);
    w.setComboIndex(ControlId::HertzCombo, 0);
    w.setComboIndex(ControlId::JoystickCombo, 0);
    w.setExplorerText(state.explorePath);
}

// The path is wrapped in double quotes, the form folderPart, filePart and extensionPart allow for
// when they skip a leading quote. imageDir is cleared so no folder of the previous image carries
// over. The listing is refreshed only when an operation for it is set.
static void openCommandLineImage(AppState& state, const QString& path) {
    state.imagePath = u'"' + path + u'"';
    state.imageDir.clear();
    state.window->setImagePathText(state.imagePath);
    if (state.ops.refreshImageListing)
        state.ops.refreshImageListing(state);
}

// The order matters. The window must exist before the defaults and the settings touch its
// controls. The command-line image comes after loadSettings, so it overrides the hdffile= value
// and the image that loadSettings listed.
void startUp(AppState& state, const QString& commandLineImage) {
    platform::dialogs().resetClosing();
    setDefaults(state);
    state.window = state.ops.openMainWindow(state, 970, 660);
    platform::dialogs().setOwner(state.window->widget());
    applyControlDefaults(state);
    // A settings file that cannot be read leaves the defaults standing, and says so.
    if (const Status loaded = loadSettings(state); !loaded.ok())
        state.window->logLine(QStringLiteral("Reading the settings failed: ") + loaded.message());
    if (!commandLineImage.isEmpty())
        openCommandLineImage(state, commandLineImage);
    // The path box shows the explorer's folder from the start, as it does after every change.
    state.window->setPathComboText(state.window->explorerFolder());
    state.window->logLine(greetingCreditLine(state.titleText));
    state.window->logLine(emulatorCreditLine());
    state.window->logLine(imageToolCreditLine());
    if (!commandLineImage.isEmpty())
        state.window->logLine(QStringLiteral("Selected Disk Image : ") + state.imagePath);
    state.choices.clear();
    platform::dialogs().messageBox(state.titleText, aboutText());
    // The menu is built last, from the image path as the settings or the command line left it.
    state.window->buildPopupMenu(state.imagePath);
}

// Each pass blocks in waitForEvent. The loop ends only when handleEvent returns false.
void runMainLoop(AppState& state) {
    bool keepRunning = true;
    while (keepRunning)
        keepRunning = state.ops.handleEvent(state, state.events.waitForEvent());
}

// The window is gone by now, so a failed save can only be told on standard error.
int shutDown(AppState& state) {
    if (const Status saved = saveSettings(state); !saved.ok())
        qWarning("Saving the settings failed: %s", qUtf8Printable(saved.message()));
    return 0;
}

// Returns 1 when the start folder cannot be entered, before any window or settings exist;
// otherwise it returns shutDown's code.
int runApplication(const AppOperations& ops, const CommandLine& command) {
    AppState state;
    state.ops = ops;
    // Watched before the start folder is made, so whoever sees that folder appear may already
    // ask the program to close.
    platform::TerminationWatch termination([&state] {
        // This runs on a termination request: it cancels any open dialog and asks the event queue
        // to close.
        platform::dialogs().cancelForClose();
        state.events.requestClose();
    });
    // An empty text means the start folder was entered.
    const QString folderError = platform::enterStartFolder(command.startFolder);
    if (!folderError.isEmpty()) {
        platform::dialogs().messageBox(QStringLiteral("ERROR"),
                                       QStringLiteral("Corvel cannot start: ") + folderError);
        return 1;
    }
    startUp(state, command.imagePath);
    runMainLoop(state);
    const int code = shutDown(state);
    // The window is released only after shutDown, because saveSettings still reads its combos and
    // explorer folder.
    state.window.reset();
    return code;
}

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "operations.h"

#include "choice_dialog.h"
#include "dispatch.h"
#include "imagetool/image_browser.h"
#include "imagetool/tool_runner.h"
#include "main_window.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/text_editor.h"

namespace corvel {

namespace {

// Registers fonts 0 to 6 by number; these are the numbers MainWindow's placed() passes to
// platform::fontByNumber.
void createFonts() {
    platform::createFont(0, QStringLiteral("Tahoma"), 10, false);
    platform::createFont(1, QStringLiteral("Segoe UI Semibold"), 14, false);
    platform::createFont(2, QStringLiteral("Segoe UI Semibold"), 10, false);
    platform::createFont(3, QStringLiteral("Segoe UI"), 10, true);
    platform::createFont(4, QStringLiteral("Segoe UI"), 12, false);
    platform::createFont(5, QStringLiteral("Segoe UI"), 10, false);
    platform::createFont(6, QStringLiteral("Segoe UI"), 9, true);
}

} // namespace

// The window is always centred on the screen, so only its size is asked for.
std::unique_ptr<MainWindowPort> openMainWindow(AppState& state, int width, int height) {
    // The fonts are created before the window, because its constructor places controls that ask
    // for them.
    createFonts();
    return std::make_unique<MainWindow>(state.events, width, height);
}

AppOperations standardOperations() {
    AppOperations ops;
    ops.openMainWindow = openMainWindow;
    ops.handleEvent = handleEvent;
    ops.refreshImageListing = refreshImageListing;
    ops.runTool = runTool;
    ops.editTextFile = [](AppState&, const QString& path) { platform::runTextEditor(path); };
    // Calling standardOperations also installs the choice dialog, as a side effect of building the
    // set.
    installChoiceDialog();
    return ops;
}

} // namespace corvel

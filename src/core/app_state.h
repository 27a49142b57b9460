// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app_types.h"
#include "event_queue.h"
#include "main_window_port.h"
#include "result.h"

#include <functional>
#include <memory>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace corvel {

struct AppState;

// The operations that start-up, the main loop and the settings file call in the subsystems
// built on top of core. The executable (and each test) wires them, so core links nothing above
// itself.
struct AppOperations {
    std::function<std::unique_ptr<MainWindowPort>(AppState&, int width, int height)> openMainWindow;
    std::function<bool(AppState&, const UiEvent&)> handleEvent;
    std::function<void(AppState&)> refreshImageListing;
    std::function<Result<ToolExit>(AppState&, const QString& program, const QStringList& arguments,
                                   int mode, const QString& workingFolder)>
        runTool;
    // The built-in plain-text editor, modal; returns when it is closed.
    std::function<void(AppState&, const QString& path)> editTextFile;
};

// The one record of paths, settings and listing state. Owned by the application object, passed
// by reference, touched only on the GUI thread.
struct AppState {
    QString imagePath;
    QString imageDir;
    QString explorePath;
    QString startDir;
    QString hdfmonkeyExe;
    QString cspectExe;
    QString cspectZip;
    QString escSetting;
    QString customCommand;
    QString titleText;
    int prerequisitesMissing = 0;
    std::vector<DirEntry> entries;
    std::vector<ChoiceItem> choices;

    // Where rows dragged out of the image to another program are fetched to; private to this
    // run, made at the first such drag and removed with the state at exit.
    std::unique_ptr<QTemporaryDir> dragOutFolder;

    AppOperations ops;
    UiEventQueue events;
    // The main window; it also holds the controls made without a number.
    std::unique_ptr<MainWindowPort> window;
};

} // namespace corvel

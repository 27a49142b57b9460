#pragma once

#include "core/app_state.h"

#include <functional>

namespace corvel {

// The first row of a listing below the root: it stands for the folder above, not an entry.
inline const QString UpRowName = QStringLiteral("[Up Directory] ..");

// Runs an outside program in one of the run modes and reads what it prints.
int runTool(AppState& state, const QString& program, const QString& arguments, int mode,
            const QString& workingFolder);
// Runs a program hidden, as in the Quiet mode, handing each line it prints to takeLine as it
// arrives; returns its exit code, or ToolNotStarted.
int runToolReading(AppState& state, const QString& program, const QString& arguments,
                   const std::function<void(const QString&)>& takeLine);
// Runs the user's custom command on the image path as in the Logged mode: its output lines go to
// the log. The path reaches the command as data.
int runCustomCommand(AppState& state, const QString& command, const QString& imagePath);
DirEntry parseListingLine(const QString& line);

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"
#include "core/argument_list.h"
#include "core/result.h"

#include <functional>

namespace corvel {

// The first row of a listing below the root: it stands for the folder above, not an entry.
inline const QString UpRowName = QStringLiteral("[Up Directory] ..");

// Runs an outside program in one of the run modes and reads what it prints. The arguments reach
// it one argv element each, never through a shell. A started run gives how it ended (a detached
// one: code 0); a program that cannot be started, or a mode outside the run modes, gives an
// Error of kind NotStarted whose message is the program, ": " and why.
Result<ToolExit> runTool(AppState& state, const QString& program, const QStringList& arguments,
                         int mode, const QString& workingFolder);

// Runs one image tool command that reads or changes the image, hidden and waited for. When the
// tool refuses it or cannot be started, one log line says so: what + " failed: " + the reason
// (the tool's own, from its standard error). what is the caller's wording of the request, as in
// "Copying game.nex to games/game.nex".
Status runImageCommand(AppState& state, const ArgumentList& command, const QString& what);

// Runs the image tool (or another program) hidden, handing each line it prints to takeLine as it
// arrives; its standard error is kept for toolRunStatus.
Result<ToolExit> runToolReading(AppState& state, const QString& program,
                                const QStringList& arguments,
                                const std::function<void(const QString&)>& takeLine);
// A finished image tool run as a Status: a failed one carries one line, what + " failed: " and
// the reason (the tool's own, from its standard error, or why it could not be started).
Status toolRunStatus(const Result<ToolExit>& run, const QString& what);

// Runs the user's custom command on the image path as in the Logged mode: its output lines go to
// the log. The path reaches the command as data.
Result<ToolExit> runCustomCommand(AppState& state, const QString& command,
                                  const QString& imagePath);
DirEntry parseListingLine(const QString& line);

} // namespace corvel

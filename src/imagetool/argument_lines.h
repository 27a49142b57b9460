// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"
#include "core/argument_list.h"

namespace corvel {

// The image tool's commands as argument lists: the first argument is the command word, then the
// stored image path, then the paths inside the image and on the PC, each one argument whatever
// it holds. Their text() is the command line as the log and the tests see it.

// "" at the image root, else imageDir + "/": where put writes inside the image.
QString imageTargetPrefix(const AppState& state);
ArgumentList listCommand(const AppState& state);
ArgumentList removeCommand(const AppState& state, const QString& name);
ArgumentList makeFolderCommand(const AppState& state, const QString& name);
// get of name in imageDir to the PC file destination (a full path).
ArgumentList getCommand(const AppState& state, const QString& name, const QString& destination);
// put of the PC file folder + file (folder ends with the separator) as imageTargetPrefix + file;
// a PC folder is sent with a closing "/", so it merges into an image folder of its name.
ArgumentList putCommand(const AppState& state, const QString& folder, const QString& file);

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app_state.h"
#include "result.h"

namespace corvel {

// The settings file "zelt.cfg" in the start folder: read at start and after an edit, written
// at exit and before an edit. A missing file loads as success (nothing changes); one that is
// there and cannot be read, or cannot be written, is an Io error naming the file.
Status loadSettings(AppState& state);
Status saveSettings(AppState& state);
// Saves, runs the editor on the file and reads it back; a failed save or read is logged.
void editSettings(AppState& state);

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"

namespace corvel {

// The emulator keeps its SD card image open and writes to it while it runs, so the image tool
// must never write the same FAT at the same time. Before a write, every other process that has
// imagePath open is named in a question; Yes ends it (politely, then by force after 3 s) and
// the write may go on, No leaves the image untouched with one log line. Returns whether the
// image is free to write.
bool imageFreeForWriting(AppState& state, const QString& imagePath);

// The same for the image the window has open.
bool currentImageFreeForWriting(AppState& state);

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"

namespace corvel {

void refreshImageListing(AppState& state);
void selectDiskImage(AppState& state);
void openImageRow(AppState& state);
// Enter on a row: a folder (or the up row) is entered as on a double-click, a file is viewed.
void openOrViewImageRow(AppState& state);
// Backspace: the folder above the current one; nothing at the root.
void goUpImageFolder(AppState& state);
QString parentImageDir(const QString& dir);

} // namespace corvel

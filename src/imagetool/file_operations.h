// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"

namespace corvel {

void deleteSelectedEntries(AppState& state);
void viewEntryInEditor(AppState& state);
void copySelectionToImage(AppState& state);
void copyEntryToPc(AppState& state);
void createImageFolder(AppState& state);
void startListDrag(AppState& state, ControlId list);
void putDroppedFiles(AppState& state, const QStringList& paths);
void getSelectedEntries(AppState& state);
// Gets the selected rows of the image list into a fresh folder of the run's private drag folder
// and returns the paths written, for another program a drag was dropped on.
QStringList fetchSelectedEntriesForDrop(AppState& state);
QString cleanFolderName(const QString& name);

} // namespace corvel

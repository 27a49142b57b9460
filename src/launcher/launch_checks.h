// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"

#include <optional>
#include <QStringList>

namespace corvel {

// What the emulator needs of this machine, looked at before every start of it. A .NET
// emulator without the .NET runtime is not started: the user is told, in a message and one
// log line, which package to install. Without the sound library it starts, after a warning
// line, since it runs but shows only a black screen. Returns whether to go on with the start.
bool emulatorRuntimeReady(AppState& state);

// The warning line when the emulator's sound library is in none of the loader's folders.
std::optional<QString> missingSoundLibraryWarning(const QStringList& libraryFolders);

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"
#include "platform/archive_unpack.h"

namespace corvel {

// Unpacks the archive into destination on a worker thread while the GUI thread waits in rounds
// as for a download: the status bar shows the bytes written against the archive's total, and so
// does the busy window's label when one is given. Fails as the unpack does, or NotStarted when
// no worker can be made.
Status unpackWithProgress(AppState& state, const QString& archive, const QString& destination,
                          BusyNote* busy);

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/result.h"

#include <atomic>
#include <QString>
#include <QtGlobal>

namespace corvel::platform {

// Shared between the thread that unpacks and the GUI thread that shows how far it got: both
// counts are written only by the unpacking thread.
struct UnpackProgress {
    std::atomic<qint64> written{0};
    // The sum of the regular files' sizes, known once every entry has been checked.
    std::atomic<qint64> total{0};
};

// Unpacks the zip archive into destination (created when missing), replacing files already
// there. Only regular files and folders are accepted: a link of any kind, a device, a FIFO, an
// absolute name or a name that climbs out of destination fails the whole unpack before anything
// is written. Every write is checked; a damaged or cut-short archive fails. Each file is written
// beside its final name and renamed onto it only when complete, and runs of zeros become holes.
// A failure says what went wrong and names the entry it concerns: Invalid when the archive is at
// fault (damaged, cut short, a refused entry), Io when the destination cannot be written,
// NotFound when there is no archive. Blocks the calling thread; meant for a worker.
Status unpackArchive(const QString& archive, const QString& destination, UnpackProgress& progress);

} // namespace corvel::platform

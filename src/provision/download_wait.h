// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"
#include "download.h"

#include <functional>
#include <optional>

namespace corvel {

// What the wait shows in the status bar: the probed length and the percent factor.
struct DownloadDisplay {
    qint64 expectedLength = 0;
    int percentFactor = 100;
};

// Blocks the GUI thread until the transfer has ended, polling every 50 ms and handling one
// window event per round (dropped). With a display it shows progress and the wait cursor; the
// quiet form (no display) touches neither. Returns how the transfer ended; one that succeeded is
// released here.
Status waitForDownload(AppState& state, std::unique_ptr<DownloadTransfer>& transfer,
                       std::optional<DownloadDisplay> display);

// The rounds of every wait for a worker: round() runs first and returns true when the work has
// ended; otherwise one pending window event is handled (its UiEvents dropped) and the GUI thread
// sleeps 50 ms in the event loop, so the window keeps painting.
void waitInRounds(AppState& state, const std::function<bool()>& round);

// Sets the status message to "Checking..." while a probe or the version file is awaited.
void showChecking(AppState& state);

// probeContentLength with the HEAD request on a worker thread, waited for in rounds; 0 as there
// when no length can be learnt.
qint64 probeContentLength(AppState& state, const QString& url);

} // namespace corvel

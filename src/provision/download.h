// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/result.h"
#include "platform/worker_thread.h"

#include <atomic>
#include <memory>
#include <optional>
#include <QString>
#include <QtGlobal>
#include <string>

namespace corvel {

// One file download. The GUI thread creates and releases it and reads `ended`, `bytes` and, once
// it has ended, `outcome`; everything else belongs to the worker thread until `ended` is set. The
// worker stores `ended` last, with release ordering, after the file has been closed and renamed
// or deleted and the outcome written, so a reader that acquires it finds the file complete or
// gone and the outcome saying which.
struct DownloadTransfer {
    QString targetPath;
    std::string urlBytes;
    std::string targetBytes;
    std::string partBytes;
    Status outcome = succeeded();
    std::atomic<bool> ended{false};
    std::atomic<qint64> bytes{0};
    // Declared last so it is joined before the fields above go away.
    platform::WorkerThread worker;
};

// A HEAD request run on a worker thread so the GUI thread can keep the window painted while it
// waits. `done` is stored last, with release ordering, after `headers` is complete.
struct HeaderProbe {
    std::string urlBytes;
    Result<std::string> headers = std::string();
    std::atomic<bool> done{false};
    platform::WorkerThread worker;
};

// No wait is endless: a transfer that moves less than one byte a second for stallSeconds fails,
// and a HEAD request gets probeMilliseconds in all. Tests shorten them; nothing else changes
// them.
struct TransferLimits {
    long stallSeconds = 60;
    long probeMilliseconds = 15000;
};
void setTransferLimits(const TransferLimits& limits);

inline constexpr const char* kUserAgent = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";
// The stack size of each transfer's worker thread.
std::size_t downloadStackBytes();

// The header lines of a HEAD request, as received, redirect blocks first. Blocks the calling
// thread.
Result<QString> fetchHeaderText(const QString& url);
// The same request on a worker thread; NotStarted when the thread cannot be made.
Result<std::unique_ptr<HeaderProbe>> startHeaderProbe(const QString& url);
// The header text of a probe that is done.
Result<QString> headerText(const HeaderProbe& probe);
// The first "Content-Length:" value in the header text, 0 when none is found.
qint64 contentLengthFromHeaders(const QString& headerText);
// The announced length, 0 when the server announced none or could not be asked: the length only
// scales the progress shown, so a failed probe does not stop the download. Blocks the calling
// thread; the GUI thread uses the waiting form in download_wait.h.
qint64 probeContentLength(const QString& url);

// Invalid when url or path is empty, NotStarted when the worker thread cannot be made.
Result<std::unique_ptr<DownloadTransfer>> startDownload(const QString& url,
                                                        const QString& targetPath);
// The body bytes written so far.
qint64 downloadProgress(const DownloadTransfer& transfer);
// Nothing while the transfer runs; how it ended once it has: NotFound when the server has no
// such file, Network for any other refusal or a broken connection, TimedOut for a stall, Io when
// the target cannot be written, Invalid for an address of a kind that may not be fetched.
std::optional<Status> downloadOutcome(const DownloadTransfer& transfer);
// Releases an ended transfer.
void finishDownload(std::unique_ptr<DownloadTransfer>& transfer);

} // namespace corvel

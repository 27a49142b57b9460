// SPDX-License-Identifier: GPL-3.0-or-later
#include "unpack_wait.h"

#include "download_wait.h"
#include "platform/worker_thread.h"

namespace corvel {

namespace {

// libarchive and zlib keep their buffers on the heap; the stack holds only call frames.
constexpr std::size_t kUnpackStackBytes = 256 * 1024;

// The worker writes `result` and then stores `done` with release ordering; the GUI thread reads
// `result` only after it has acquired `done`.
struct UnpackJob {
    QString archive;
    QString destination;
    platform::UnpackProgress progress;
    Status result = succeeded();
    std::atomic<bool> done{false};
    // Declared last so it is joined before the fields above go away.
    platform::WorkerThread worker;
};

void showProgress(AppState& state, const platform::UnpackProgress& progress, BusyNote* busy) {
    const qint64 written = progress.written.load(std::memory_order_relaxed);
    const qint64 total = progress.total.load(std::memory_order_relaxed);
    state.window->setStatusProgress(1, written, FieldStyle::Raised, 0, total);
    // The total is known once every entry has been checked; until then nothing has been written.
    const QString percent = QString::number(total > 0 ? written * 100 / total : 0) + u'%';
    state.window->setStatusText(2, QStringLiteral("Extracting... ") + percent);
    if (busy != nullptr)
        busy->setLabelText(QStringLiteral("Please wait .. Extracting ") + percent);
}

} // namespace

Status unpackWithProgress(AppState& state, const QString& archive, const QString& destination,
                          BusyNote* busy) {
    UnpackJob job;
    job.archive = archive;
    job.destination = destination;
    UnpackJob* raw = &job;
    const auto body = [raw] {
        raw->result = platform::unpackArchive(raw->archive, raw->destination, raw->progress);
        raw->done.store(true, std::memory_order_release);
    };
    if (!job.worker.start(body, kUnpackStackBytes))
        return makeError(ErrorKind::NotStarted, QStringLiteral("the unpack could not be started"));
    waitInRounds(state, [&] {
        if (job.done.load(std::memory_order_acquire))
            return true;
        showProgress(state, job.progress, busy);
        return false;
    });
    job.worker.join();
    state.window->setStatusProgress(1, 1, FieldStyle::Raised, 0, 1);
    return job.result;
}

} // namespace corvel

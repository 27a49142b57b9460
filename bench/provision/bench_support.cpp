// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_support.h"

#include <cstdio>
#include <limits>
#include <QElapsedTimer>
#include <QProcess>

namespace corvel::bench {

// Starts at infinity, so the first finished run always sets the best time. A single failed run
// returns -1 at once and discards the earlier times, which callers catch by checking for a value
// at or below zero. With zero rounds the result stays infinity.
double bestSeconds(int rounds, const std::function<bool()>& run) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1.0;
        // The elapsed nanoseconds become seconds: 1,500,000,000 ns gives 1.5.
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

bool runQuietly(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // With an empty folder the child keeps this process's working directory.
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // Waits with no time limit. A crash counts as failure, and so does a non-zero exit code or a
    // program that never starts.
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void printBench(const char* name, double value, const char* unit) {
    // Flushed at once so that each BENCH line reaches a reader on a pipe as soon as it is printed.
    std::printf("BENCH %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace corvel::bench

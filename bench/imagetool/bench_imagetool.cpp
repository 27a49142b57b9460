// SPDX-License-Identifier: GPL-3.0-or-later
// Listing cost of the image browser against the bare tool plus the bare list appends, its
// growth from 500 to 5,000 entries, and the processor time the tool runner uses while a silent
// child runs.
#include "imagetool/image_browser.h"
#include "imagetool/tool_runner.h"
#include "median.h"
#include "ui/operations.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>
#include <vector>

using namespace corvel;
using bench::median;

namespace {

const QString Tool = QStringLiteral(CORVEL_IMAGETOOL_PATH);
constexpr int Rounds = 7;

// Input comes from the null device so the tool never waits on a terminal; success needs both a
// finish, waited for without a time limit, and exit code 0.
bool runTool(const QStringList& args) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(Tool, args);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// A folder of count small files, put into the image in one run.
bool fillFolder(const QString& image, const QString& scratch, const QString& name, int count) {
    // Names are zero-padded to five digits, so 42 becomes F00042.BIN; the loop stops at the first
    // file that cannot be opened, and the whole folder then goes in with a single put.
    const QString folder = scratch + u'/' + name;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/F%1.BIN").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("x");
    }
    return runTool({QStringLiteral("put"), image, folder, u'/' + name});
}

// imageDir is set anew before every round so each of the Rounds refreshes lists dir, and only
// refreshImageListing falls inside the timer.
double timeRefresh(AppState& state, const QString& dir) {
    std::vector<double> times;
    for (int round = 0; round < Rounds; ++round) {
        state.imageDir = dir;
        QElapsedTimer timer;
        timer.start();
        refreshImageListing(state);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// The floor: the bare tool's ls of the folder, read whole, and the same rows appended to an
// emptied list with nothing else.
double timeFloor(AppState& state, const QString& image, const QString& dir) {
    // The timer starts before the process so the tool's own start counts here just as it does
    // inside a refresh.
    std::vector<double> times;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(Tool, {QStringLiteral("ls"), image, dir});
        process.waitForFinished(-1);
        // A trailing newline leaves an empty last element after the split, which the empty-line
        // check below skips.
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        state.window->clearImageRows();
        // The up-directory row goes in first, before any tool rows.
        state.window->appendImageRow(
            {QString(), QStringLiteral("[Up Directory] .."), QString(), QString()});
        for (const QByteArray& line : lines) {
            if (line.isEmpty())
                continue;
            const QString text = QString::fromUtf8(line);
            // A tab-separated line "a\tb" becomes the row {empty, b, "bin", a}.
            state.window->appendImageRow({QString(), text.section(u'\t', 1, 1),
                                          QStringLiteral("bin"), text.section(u'\t', 0, 0)});
        }
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// std::clock counts this process's processor time, not the child's, so the result is the runner's
// own cost while it waits; 0.05 s of processor time over a 5.0 s run gives 1 percent.
double idleCpuPercent(AppState& state, const QString& self) {
    const std::clock_t cpuStart = std::clock();
    QElapsedTimer wall;
    wall.start();
    (void)corvel::runTool(state, self, {QStringLiteral("--sleep"), QStringLiteral("5")}, Logged,
                          QString());
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    return 100.0 * cpuSeconds / wallSeconds;
}

} // namespace

int main(int argc, char** argv) {
    // The benchmark is its own silent child: started as "--sleep N" it only sleeps N seconds and
    // exits, writing nothing.
    if (argc == 3 && QByteArray(argv[1]) == "--sleep") {
        // The silent child of the idle measurement.
        std::this_thread::sleep_for(std::chrono::seconds(QByteArray(argv[2]).toInt()));
        return 0;
    }
    // The offscreen platform lets the window open without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString image = scratch.path() + QStringLiteral("/bench.img");
    if (!runTool({QStringLiteral("create"), image, QStringLiteral("64M")}) ||
        !fillFolder(image, scratch.path(), QStringLiteral("S500"), 500) ||
        !fillFolder(image, scratch.path(), QStringLiteral("S5000"), 5000)) {
        std::fprintf(stderr, "bench_imagetool: could not prepare the image\n");
        return 1;
    }
    AppState state;
    state.ops = standardOperations();
    state.window = openMainWindow(state, 970, 660);
    state.hdfmonkeyExe = Tool;
    // The image path is stored wrapped in double quotes.
    state.imagePath = u'"' + image + u'"';

    timeRefresh(state, QStringLiteral("/S5000")); // warm the page cache and the widgets
    const double refresh5000 = timeRefresh(state, QStringLiteral("/S5000"));
    const double floor5000 = timeFloor(state, image, QStringLiteral("/S5000"));
    const double refresh500 = timeRefresh(state, QStringLiteral("/S500"));
    // Refresh time over floor time: 30 ms against 20 ms prints 1.500.
    std::printf("BENCH listing_overhead_5000 %.3f ratio\n", refresh5000 / floor5000);
    // With ten times the entries, a listing whose cost grows linearly prints close to 10.
    std::printf("BENCH listing_scaling %.3f ratio\n", refresh5000 / refresh500);
    std::fprintf(stderr, "refresh 5000: %.1f ms, floor 5000: %.1f ms, refresh 500: %.1f ms\n",
                 refresh5000, floor5000, refresh500);
    // The child sleeps 5 seconds, so the measured wall time is at least that long.
    std::printf("BENCH idle_cpu_during_run %.2f percent\n",
                idleCpuPercent(state, QCoreApplication::applicationFilePath()));
    state.window.reset();
    return 0;
}

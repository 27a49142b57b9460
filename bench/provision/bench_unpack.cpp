// SPDX-License-Identifier: GPL-3.0-or-later
// unpack_vs_unzip: a zip holding a 2 GB, mostly empty FAT image, unpacked by the program's own
// unpack against `unzip -o` of the same archive in the same run, medians of alternating rounds.
// unpack_disk_share: the percentage of the image's size that the unpacked copy takes on disk.
#include "bench_support.h"
#include "median.h"
#include "platform/archive_unpack.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <vector>

using namespace corvel;
using bench::median;

namespace {

// Passed to mkfs.fat as the block count. runOurs then expects kImageKib * 1024 = 2,147,483,648
// bytes in the unpacked copy.
constexpr int kImageKib = 2 * 1024 * 1024;
// With three rounds, the median is the middle one of the three sorted times.
constexpr int kRounds = 3;

// A failed run yields -1 instead of a time, so the minimum check after the rounds can spot it.
double seconds(const std::function<bool()>& run) {
    QElapsedTimer timer;
    timer.start();
    return run() ? static_cast<double>(timer.nsecsElapsed()) / 1e9 : -1.0;
}

double diskShare(const QString& path) {
    struct stat info {};
    if (stat(path.toLocal8Bit().constData(), &info) != 0 || info.st_size == 0)
        return 100.0;
    return 100.0 * static_cast<double>(info.st_blocks) * 512.0 / static_cast<double>(info.st_size);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString root = work.path() + QDir::separator();
    const QString image = root + QStringLiteral("cspect-next-2gb.img");
    if (!bench::runQuietly(QStringLiteral("mkfs.fat"),
                           {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-C"), image,
                            QString::number(kImageKib)}) ||
        !bench::runQuietly(QStringLiteral("zip"),
                           {QStringLiteral("-q"), QStringLiteral("-j"),
                            root + QStringLiteral("cspect-next-2gb.zip"), image})) {
        std::fprintf(stderr, "bench_unpack: could not build the archive\n");
        return 1;
    }
    // Once zipped, the loose image is removed, so the only images left on disk are the ones the
    // rounds unpack.
    QFile::remove(image);
    QDir::setCurrent(root);

    const QString zip = root + QStringLiteral("cspect-next-2gb.zip");
    const QString unzipFolder = root + QStringLiteral("unzipped");
    QDir().mkpath(unzipFolder);
    const QString unpacked = root + QStringLiteral("img/cspect-next-2gb.img");
    // -o overwrites without prompting, so every round rewrites the same file under unzipped/
    // instead of stopping at a question.
    const auto runUnzip = [&] {
        return bench::runQuietly(
            QStringLiteral("unzip"),
            {QStringLiteral("-o"), QStringLiteral("-q"), zip, QStringLiteral("-d"), unzipFolder});
    };
    // A round counts as success only when the unpack reports ok and the copy has the full image
    // size; a short file fails it.
    const auto runOurs = [&] {
        platform::UnpackProgress progress;
        return platform::unpackArchive(zip, root + QStringLiteral("img/"), progress).ok() &&
               QFileInfo(unpacked).size() == static_cast<qint64>(kImageKib) * 1024;
    };
    // This first extraction is not timed.
    runUnzip(); // warms the page cache with the archive
    std::vector<double> unzipTimes;
    std::vector<double> ourTimes;
    // Unzip and our unpack alternate within each round, so a busy moment on the machine tends to
    // hit both alike.
    for (int round = 0; round < kRounds; ++round) {
        unzipTimes.push_back(seconds(runUnzip));
        ourTimes.push_back(seconds(runOurs));
    }
    // If any round failed, its time of -1 is the minimum, and the whole side becomes -1 instead of
    // a median that could skip over the failure.
    const double unzip =
        *std::min_element(unzipTimes.begin(), unzipTimes.end()) <= 0 ? -1.0 : median(unzipTimes);
    const double ours =
        *std::min_element(ourTimes.begin(), ourTimes.end()) <= 0 ? -1.0 : median(ourTimes);
    if (unzip <= 0 || ours <= 0) {
        std::fprintf(stderr, "bench_unpack: an unpack failed\n");
        return 1;
    }
    // Below 1 means our unpack was faster: a median of 6 s against 8 s prints 0.750.
    bench::printBench("unpack_vs_unzip", ours / unzip, "ratio");
    bench::printBench("unpack_disk_share", diskShare(unpacked), "percent");
    return 0;
}

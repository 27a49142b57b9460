// SPDX-License-Identifier: GPL-3.0-or-later
// The copy step of a deploy (what F9 runs between its checks and the emulator start) on a
// project tree of 1,000 files in 30 folders:
// - deploy_noop_vs_listing: nothing changed, against one listing by the tool of each of the 30
//   folders (the least a look at every folder costs);
// - deploy_vs_mcopy_all: one file changed, against mcopy -s -o of the whole tree, which is what
//   build scripts do today.
// Medians of alternating rounds, all measured in the same run on the same image.
#include "deploy/deploy_file.h"
#include "deploy/deploy_plan.h"
#include "median.h"
#include "ui/deploy_steps.h"
#include "ui/operations.h"

#include <cstdio>
#include <functional>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

using namespace corvel;
using bench::median;

namespace {

const QString Tool = QStringLiteral(CORVEL_IMAGETOOL_PATH);
constexpr int Rounds = 9;
constexpr int Folders = 30;
constexpr int Files = 1000;

bool run(const QString& program, const QStringList& args) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// data/dNN/fNNNN.bin, the files spread evenly over the folders.
bool makeTree(const QString& project) {
    for (int i = 0; i < Files; ++i) {
        const QString folder =
            project + QStringLiteral("/data/d%1").arg(i % Folders, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        if (!writeFile(folder + QStringLiteral("/f%1.bin").arg(i, 4, 10, QLatin1Char('0')),
                       QByteArray(200 + i % 700, 'x')))
            return false;
    }
    return writeFile(project + QStringLiteral("/corvel.deploy"), "copy = data/ -> /data/\n");
}

// The work is called through a reference: a copy of a Deploy would keep its count to itself.
double millisecondsOf(const std::function<bool()>& work) {
    QElapsedTimer timer;
    timer.start();
    if (!work())
        std::fprintf(stderr, "bench_deploy: a round failed\n");
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Deploy {
    AppState& state;
    QString image;
    DeployPlan plan;
    int copied = 0;

    bool operator()() {
        DeploySteps steps(state, image, plan.fileCount());
        const bool ok = steps.copy(plan).ok();
        copied = steps.copied();
        return ok;
    }
};

bool listEveryFolder(const QString& image) {
    for (int folder = 0; folder < Folders; ++folder) {
        if (!run(Tool, {QStringLiteral("ls"), image,
                        QStringLiteral("/data/d%1").arg(folder, 2, 10, QLatin1Char('0'))}))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString project = scratch.filePath(QStringLiteral("project"));
    const QString image = scratch.filePath(QStringLiteral("bench.img"));
    // A bare volume, so mtools reads it without an offset.
    if (!makeTree(project) ||
        !run(QStringLiteral("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"),
                                          QStringLiteral("16"), image, QStringLiteral("65536")})) {
        std::fprintf(stderr, "bench_deploy: could not prepare the project and the image\n");
        return 1;
    }
    AppState state;
    state.ops = standardOperations();
    state.window = openMainWindow(state, 970, 660);
    state.hdfmonkeyExe = Tool;
    const DeployParse parsed = readDeployFile(project + QStringLiteral("/corvel.deploy"));
    Deploy deploy{state, image, planDeploy(parsed.file)};
    if (!deploy() || deploy.copied != Files) {
        std::fprintf(stderr, "bench_deploy: the first deploy copied %d files\n", deploy.copied);
        return 1;
    }

    std::vector<double> noop, listing;
    for (int round = 0; round < Rounds; ++round) {
        noop.push_back(millisecondsOf(std::ref(deploy)));
        if (deploy.copied != 0)
            std::fprintf(stderr, "bench_deploy: %d files copied with nothing changed\n",
                         deploy.copied);
        listing.push_back(millisecondsOf([&] { return listEveryFolder(image); }));
    }
    // mcopy gives every file it writes a new time, after which the deploy would copy them all
    // again: it writes into a copy of the deployed image, as a script writes into the image
    // its last run filled.
    const QString scriptImage = scratch.filePath(QStringLiteral("script.img"));
    if (!QFile::copy(image, scriptImage)) {
        std::fprintf(stderr, "bench_deploy: could not copy the image\n");
        return 1;
    }
    std::vector<double> oneChanged, mcopyAll;
    const QString changing = project + QStringLiteral("/data/d07/f0007.bin");
    for (int round = 0; round < Rounds; ++round) {
        writeFile(changing, QByteArray(100 + round, 'y'));
        oneChanged.push_back(millisecondsOf(std::ref(deploy)));
        if (deploy.copied != 1)
            std::fprintf(stderr, "bench_deploy: %d files copied for one change\n", deploy.copied);
        mcopyAll.push_back(millisecondsOf([&] {
            return run(QStringLiteral("mcopy"),
                       {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("-i"),
                        scriptImage, project + QStringLiteral("/data"), QStringLiteral("::/")});
        }));
    }
    std::fprintf(stderr,
                 "deploy, nothing changed: %.1f ms; 30 listings: %.1f ms; deploy, one changed: "
                 "%.1f ms; mcopy of the tree: %.1f ms\n",
                 median(noop), median(listing), median(oneChanged), median(mcopyAll));
    std::printf("BENCH deploy_noop_vs_listing %.3f ratio\n", median(noop) / median(listing));
    std::printf("BENCH deploy_vs_mcopy_all %.3f ratio\n", median(oneChanged) / median(mcopyAll));
    state.window.reset();
    return 0;
}

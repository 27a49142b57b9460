// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up cost of the program against two minimal Qt programs built the same way and measured
// in the same run: one that opens an empty window of the same size, and one whose window holds a
// label and a one-row list, so that it too initialises fonts and draws text. And the memory the
// program holds while idling in its main loop with an empty start folder, at start and after
// 10,000 lines in the activity log.
//
// The binary runs itself as a child in one of its roles and times each child from its start
// until it prints that it has reached its idle point.

#include "core/startup.h"
#include "platform/dialogs.h"
#include "platform/widgets/application.h"
#include "ui/operations.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <unistd.h>
#include <vector>

namespace {

void reportIdle() {
    std::fputs("IDLE\n", stdout);
    std::fflush(stdout);
}

long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

int runProgramChild(bool measureIdleMemory, int logLines) {
    corvel::platform::Platform platform;
    corvel::platform::dialogs().setScripted(true); // the about box is answered at once
    corvel::AppState state;
    state.ops = corvel::standardOperations();
    corvel::startUp(state);
    QApplication::processEvents();
    while (!state.events.empty())
        state.ops.handleEvent(state, state.events.waitForEvent());
    for (int i = 0; i < logLines; ++i) {
        state.window->logLine(QStringLiteral("Copying /home/user/next/projects/game%1.nex to "
                                             "/GAMES/game%1.nex")
                                  .arg(i));
        if (i % 100 == 0)
            QApplication::processEvents();
    }
    if (!measureIdleMemory) {
        reportIdle();
        _exit(0);
    }
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("RSS %ld\n", peakRssKb());
    std::fflush(stdout);
    _exit(0);
}

int runMinimalChild(int argc, char** argv, bool withText) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(970, 660);
    if (withText) {
        auto* label = new QLabel(QStringLiteral("Disk Image Explorer"), &window);
        label->setGeometry(530, 70, 430, 20);
        auto* list = new QListWidget(&window);
        list->setGeometry(530, 90, 430, 450);
        list->addItem(QStringLiteral("hello.bas"));
    }
    window.show();
    QApplication::processEvents();
    reportIdle();
    _exit(0);
}

double timeChild(const QString& role, const QString& folder) {
    QProcess child;
    child.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {role});
    while (child.waitForReadyRead(10000)) {
        if (child.readAll().contains("IDLE"))
            break;
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(10000);
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long idleRssKb(const QString& role, const QString& folder) {
    QProcess idle;
    idle.setWorkingDirectory(folder);
    idle.start(QCoreApplication::applicationFilePath(), {role});
    idle.waitForFinished(60000);
    const QByteArray out = idle.readAllStandardOutput();
    const qsizetype at = out.indexOf("RSS ");
    return at >= 0 ? out.mid(at + 4).trimmed().toLong() : 0;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray role = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (role == "--program")
        return runProgramChild(false, 0);
    if (role == "--program-idle")
        return runProgramChild(true, 0);
    if (role == "--program-idle-log")
        return runProgramChild(true, 10000);
    if (role == "--minimal")
        return runMinimalChild(argc, argv, false);
    if (role == "--minimal-text")
        return runMinimalChild(argc, argv, true);

    QCoreApplication app(argc, argv);
    QTemporaryDir empty;
    const QString roles[] = {QStringLiteral("--program"), QStringLiteral("--minimal"),
                             QStringLiteral("--minimal-text")};
    std::vector<double> times[3];
    for (const QString& r : roles) // warm the caches for each
        timeChild(r, empty.path());
    for (int round = 0; round < 21; ++round)
        for (int i = 0; i < 3; ++i)
            times[i].push_back(timeChild(roles[i], empty.path()));
    const double program = median(times[0]);
    std::printf("BENCH startup_vs_minimal_qt %.2f ratio\n", program / median(times[1]));
    std::printf("BENCH startup_vs_minimal_qt_text %.2f ratio\n", program / median(times[2]));
    std::printf("# startup median: program %.1f ms, minimal Qt %.1f ms, minimal Qt with text "
                "%.1f ms\n",
                program, median(times[1]), median(times[2]));

    const long atStart = idleRssKb(QStringLiteral("--program-idle"), empty.path());
    const long afterLog = idleRssKb(QStringLiteral("--program-idle-log"), empty.path());
    std::printf("BENCH idle_rss_mb %.1f MB\n", static_cast<double>(atStart) / 1024.0);
    std::printf("BENCH idle_rss_mb_after_10000_log_lines %.1f MB\n",
                static_cast<double>(afterLog) / 1024.0);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/app_fixture.h"
#include "ui/activity_log.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <unistd.h>

using namespace corvel;
using corvel::test::AppFixture;

namespace {
class LogBound : public AppFixture {};

// The process's resident memory in bytes.
qint64 residentBytes() {
    // /proc/self/statm exists only on Linux, so anywhere else the open fails and the function
    // returns -1.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm counts resident pages, so multiplying by the page size gives
    // bytes: 3000 pages of 4096 bytes are 12288000. With fewer than two fields the result is -1.
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}
} // namespace

// A long session's log keeps its most recent lines, and once full it grows no more.
TEST_F(LogBound, KeepsTheMostRecentLinesWithFlatMemory) {
    start();
    QPlainTextEdit* log = window().logView();
    const auto logLines = [this](int from, int to) {
        for (int i = from; i < to; ++i)
            m_state.window->logLine(QStringLiteral("line %1 of a long session's log").arg(i));
    };
    // The log is filled to its limit before the first reading, so the comparison measures only the
    // lines that arrive once the log is full.
    logLines(0, LogLineLimit);
    const qint64 full = residentBytes();
    logLines(LogLineLimit, 3 * LogLineLimit);
    const qint64 later = residentBytes();
    EXPECT_EQ(log->document()->blockCount(), LogLineLimit);
    const QStringList lines = log->toPlainText().split(u'\n');
    EXPECT_EQ(lines.first(),
              QStringLiteral("line %1 of a long session's log").arg(2 * LogLineLimit));
    EXPECT_EQ(lines.last(),
              QStringLiteral("line %1 of a long session's log").arg(3 * LogLineLimit - 1));
    // A failed reading gives -1, which would make the growth check meaningless.
    ASSERT_GT(full, 0);
    EXPECT_LT(later - full, 2 * 1024 * 1024) << "grew by " << later - full << " bytes";
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopback_server.h"
#include "provision/download.h"
#include "provision/download_wait.h"
#include "support/app_fixture.h"
#include "ui/status_bar.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using namespace corvel;

namespace {

struct HeaderCase {
    const char* name;
    QString text;
    qint64 expected;
};

// The cases show the rules. The name must be "Content-Length" in that case, followed by exactly
// one blank. The leading digits are read, so "34x5" gives 34. The first line that names it wins.
// Anything else gives 0. A value too large for qint64 is capped at 999999999999999999 instead of
// overflowing, even with no line end at all.
TEST(ContentLength, IsReadFromTheFirstLineThatNamesIt) {
    const QString crlf = QStringLiteral("\r\n");
    const HeaderCase cases[] = {
        {"empty text", QString(), 0},
        {"no length line", QStringLiteral("HTTP/1.1 200 OK") + crlf + crlf, 0},
        {"lower case name", QStringLiteral("content-length: 12") + crlf + crlf, 0},
        {"no blank after colon", QStringLiteral("Content-Length:12") + crlf + crlf, 0},
        {"one blank, CR LF end", QStringLiteral("Content-Length: 12") + crlf + crlf, 12},
        {"two blanks", QStringLiteral("Content-Length:  12") + crlf + crlf, 0},
        {"digits then junk", QStringLiteral("Content-Length: 34x5") + crlf, 34},
        {"first of two blocks",
         QStringLiteral("Content-Length: 11") + crlf + crlf + QStringLiteral("Content-Length: 22") +
             crlf + crlf,
         11},
        {"huge value does not overflow", QStringLiteral("Content-Length: 99999999999999999999999"),
         999999999999999999},
    };
    for (const HeaderCase& c : cases)
        EXPECT_EQ(contentLengthFromHeaders(c.text), c.expected) << c.name;
}

// Waits the way the version file is waited for: quietly, with a bare state and no window.
Status waitQuietly(std::unique_ptr<DownloadTransfer>& transfer) {
    // A fresh AppState with no display means no window, status field or cursor is touched while
    // waiting.
    AppState state;
    return waitForDownload(state, transfer, std::nullopt);
}

class Download : public ::testing::Test {
protected:
    // One loopback server serves the whole suite. Each test still gets its own temporary folder
    // for targets.
    static void SetUpTestSuite() { s_server = new test::LoopbackServer; }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->running()); }
    QString target(const QString& name) const { return m_folder.filePath(name); }

    static test::LoopbackServer* s_server;
    QTemporaryDir m_folder;
};

test::LoopbackServer* Download::s_server = nullptr;

TEST_F(Download, ProbeFollowsRedirectsAndTakesTheFirstAnnouncedLength) {
    // The header text holds every response along the redirect chain, the 302 before the final 200,
    // and ends with the blank line that closes the last block.
    const QString headers = fetchHeaderText(s_server->url(QStringLiteral("redirect/1"))).value();
    const qsizetype first = headers.indexOf(QStringLiteral("302 Found"));
    const qsizetype last = headers.indexOf(QStringLiteral("200 OK"));
    EXPECT_GE(first, 0);
    EXPECT_GT(last, first);
    EXPECT_TRUE(headers.endsWith(QStringLiteral("\r\n\r\n")));
    // The redirect's own block announces 11 while the final body is 33 bytes, as the transfer test
    // shows. The probe gives 11 because the first length in the text wins.
    EXPECT_EQ(probeContentLength(s_server->url(QStringLiteral("redirect/1"))), 11);
    EXPECT_EQ(probeContentLength(s_server->url(QStringLiteral("nolength.bin"))), 0);
    // Nothing listens on port 1, so the connection is refused. This gives a Network error whose
    // message names the host.
    const Result<QString> refused = fetchHeaderText(QStringLiteral("http://127.0.0.1:1/none"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.kind(), ErrorKind::Network);
    EXPECT_TRUE(refused.message().contains(QStringLiteral("127.0.0.1")))
        << refused.message().toStdString();
    // The HTTPS address fails, and the probe reports that as 0 rather than as an error.
    EXPECT_EQ(probeContentLength(s_server->httpsUrl(QStringLiteral("redirect/1"))), 0);
}

struct TransferCase {
    const char* route;
    bool https;
    std::optional<ErrorKind> failure; // none when the transfer succeeds
    QByteArray content;               // expected file content on success
};

// Every way a transfer can end, and what it leaves under the target name: the whole body, or
// nothing at all (neither a partial file, nor an error page, nor the file that stood there).
TEST_F(Download, EndsWithTheWholeFileOrNoFileAtAll) {
    // A 200000-byte body is large enough to arrive in several pieces.
    s_server->serve(QStringLiteral("served.bin"), QByteArray(200000, 'a'));
    const TransferCase cases[] = {
        {"served.bin", false, std::nullopt, QByteArray(200000, 'a')},
        {"redirect/1", false, std::nullopt, QByteArray(33, 'x')},
        {"nolength.bin", false, std::nullopt, QByteArray(4096, 'n')},
        {"missing.bin", false, ErrorKind::NotFound, {}},
        {"cut.bin", false, ErrorKind::Network, {}},
        {"served.bin", true, ErrorKind::Network, {}},
    };
    for (const TransferCase& c : cases) {
        // Each case starts with "stale" at the target. A success must replace it, and a failure
        // must remove it.
        const QString path = target(QStringLiteral("out.bin"));
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stale");
        old.close();
        const QString route = QString::fromLatin1(c.route);
        auto transfer =
            startDownload(c.https ? s_server->httpsUrl(route) : s_server->url(route), path);
        ASSERT_TRUE(transfer.ok()) << c.route;
        // The transfer is passed by reference so the wait can release it.
        const Status end = waitQuietly(transfer.value());
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part"))) << c.route;
        if (!c.failure) {
            EXPECT_TRUE(end.ok()) << c.route << ": " << end.message().toStdString();
            EXPECT_FALSE(transfer.value()) << "a successful wait releases the transfer";
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.route;
            EXPECT_EQ(file.readAll(), c.content) << c.route;
        } else {
            ASSERT_FALSE(end.ok()) << c.route;
            EXPECT_EQ(end.kind(), *c.failure) << c.route << ": " << end.message().toStdString();
            EXPECT_FALSE(end.message().isEmpty()) << c.route;
            EXPECT_FALSE(QFile::exists(path)) << c.route;
            // After a failure the transfer is still held, and its outcome reports the same kind as
            // the wait did.
            EXPECT_EQ(downloadOutcome(*transfer.value())->kind(), *c.failure) << c.route;
        }
    }
}

TEST_F(Download, RefusesMissingArgumentsAndFailsIntoAMissingFolder) {
    // An empty address or an empty target is refused at the start, before any transfer exists.
    EXPECT_EQ(startDownload(QString(), target(QStringLiteral("a"))).kind(), ErrorKind::Invalid);
    EXPECT_EQ(startDownload(s_server->url(QStringLiteral("a")), QString()).kind(),
              ErrorKind::Invalid);
    const QString path = target(QStringLiteral("no/such/folder/file.bin"));
    // The transfer starts even though the folder is missing. The failure shows only at the wait,
    // as an Io error whose message begins with the target path.
    auto transfer = startDownload(s_server->url(QStringLiteral("redirect/1")), path);
    ASSERT_TRUE(transfer.ok());
    const Status end = waitQuietly(transfer.value());
    EXPECT_EQ(end.kind(), ErrorKind::Io);
    EXPECT_TRUE(end.message().startsWith(path)) << end.message().toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// No wait is endless: a body that stops half-way fails once nothing has moved for the stall
// time and leaves no file; a HEAD request that is never answered gives up at its limit, and the
// event loop keeps running (a timer keeps firing) while the GUI thread waits for it.
TEST_F(Download, StalledServersEndInFailure) {
    // The limits are shortened so both stalls end within the test. The empty set at the end brings
    // back the defaults.
    setTransferLimits({1, 600});
    const QString path = target(QStringLiteral("stalled.bin"));
    auto transfer = startDownload(s_server->url(QStringLiteral("stall-body/a.bin")), path);
    ASSERT_TRUE(transfer.ok());
    EXPECT_EQ(waitQuietly(transfer.value()).kind(), ErrorKind::TimedOut);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".part")));

    s_server->serve(QStringLiteral("probed.bin"), "12345");
    AppState state;
    // A 20 ms timer counting ticks during the probe proves the event loop keeps running. Five
    // ticks need at least about 100 ms of event processing.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    EXPECT_EQ(probeContentLength(state, s_server->url(QStringLiteral("stall-head/probed.bin"))), 0);
    EXPECT_GE(ticks, 5);
    // After a probe that ran out of time, the same state still probes a served file and gets its 5
    // bytes.
    EXPECT_EQ(probeContentLength(state, s_server->url(QStringLiteral("probed.bin"))), 5);
    setTransferLimits({});
}

class DownloadDisplayed : public test::AppFixture {
protected:
    static void SetUpTestSuite() { s_server = new test::LoopbackServer; }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    // In the status bar, field 2 carries the message text and field 1 carries the progress bar.
    StatusBar& bar() const { return *window().statusBar(); }

    static test::LoopbackServer* s_server;
};

test::LoopbackServer* DownloadDisplayed::s_server = nullptr;

TEST_F(DownloadDisplayed, ShowsPercentNeverAbove99AndEndsWithAFullBar) {
    start();
    const QString url = s_server->url(QStringLiteral("slow.bin"));
    const qint64 length = probeContentLength(url);
    // The slow file is 8 × 4096 = 32768 bytes, and the probe announces that length.
    ASSERT_EQ(length, 8 * 4096);
    auto transfer = startDownload(url, startFolder() + QStringLiteral("slow.bin"));
    ASSERT_TRUE(transfer.ok());
    // With the announced length and a ceiling of 99, the percent shown while bytes arrive stays at
    // or below 99. After success the bar is set full as 1 of 1, and the wait cursor is gone.
    EXPECT_TRUE(waitForDownload(m_state, transfer.value(), DownloadDisplay{length, 99}).ok());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Downloading\\.\\.\\.(\\d+)%$")).match(bar().text(2));
    ASSERT_TRUE(match.hasMatch()) << bar().text(2).toStdString();
    EXPECT_LE(match.captured(1).toInt(), 99);
    EXPECT_EQ(bar().progressValue(1), 1);
    EXPECT_EQ(bar().progressMaximum(1), 1);
    EXPECT_NE(window().cursor().shape(), Qt::WaitCursor);
}

TEST_F(DownloadDisplayed, WithoutAnnouncedLengthShowsBytesAndABusyBar) {
    start();
    auto transfer = startDownload(s_server->url(QStringLiteral("slow-nolength.bin")),
                                  startFolder() + QStringLiteral("n.bin"));
    ASSERT_TRUE(transfer.ok());
    // A length of 0 means none is known. The text then counts bytes, between 1 and 32768 here, and
    // the bar's maximum of 1 afterwards shows it ran as a busy bar.
    EXPECT_TRUE(waitForDownload(m_state, transfer.value(), DownloadDisplay{0, 100}).ok());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Downloading\\.\\.\\. (\\d+) bytes$"))
            .match(bar().text(2));
    ASSERT_TRUE(match.hasMatch()) << bar().text(2).toStdString();
    EXPECT_GT(match.captured(1).toLongLong(), 0);
    EXPECT_LE(match.captured(1).toLongLong(), 8 * 4096);
    EXPECT_EQ(bar().progressMaximum(1), 1);
}

TEST_F(DownloadDisplayed, QuietWaitLeavesStatusBarAndCursorAlone) {
    start();
    auto transfer = startDownload(s_server->url(QStringLiteral("slow.bin")),
                                  startFolder() + QStringLiteral("q.bin"));
    ASSERT_TRUE(transfer.ok());
    EXPECT_TRUE(waitForDownload(m_state, transfer.value(), std::nullopt).ok());
    // A quiet wait leaves the fixture's starting text and the bar at 0 of 100.
    EXPECT_EQ(bar().text(2), QStringLiteral("Waiting"));
    EXPECT_EQ(bar().progressValue(1), 0);
    EXPECT_EQ(bar().progressMaximum(1), 100);
}

} // namespace

// A probe may take its whole time limit: meanwhile the message field says so instead of keeping
// the last "Done".
TEST_F(DownloadDisplayed, StatusSaysCheckingWhileAProbeIsAwaited) {
    start();
    // "Done" is set first, so the sampler can tell whether the probe replaced it.
    window().setStatusText(2, QStringLiteral("Done"), FieldStyle::Plain, FieldAlign::Left);
    setTransferLimits({60, 600});
    QStringList seen;
    QTimer sampler;
    // Sampling every 20 ms records the message field while the probe waits.
    QObject::connect(&sampler, &QTimer::timeout, [&] { seen << bar().text(2); });
    sampler.start(20);
    EXPECT_EQ(probeContentLength(m_state, s_server->url(QStringLiteral("stall-head/x.bin"))), 0);
    sampler.stop();
    // The limits are restored right after the probe and before the checks.
    setTransferLimits({});
    EXPECT_TRUE(seen.contains(QStringLiteral("Checking..."))) << seen.join(u',').toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("Done"))) << seen.join(u',').toStdString();
}

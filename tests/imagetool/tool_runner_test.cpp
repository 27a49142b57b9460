// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_fixture.h"
#include "imagetool/tool_runner.h"

#include <csignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace corvel;

namespace {

// Adds one helper to the image fixture: run a script in Logged mode and collect just the log lines
// that run produced.
class ToolRunner : public test::ImageFixture {
protected:
    // Each call rewrites the same out.sh and runs it with no arguments in the current folder,
    // expecting exit code 0. The count is taken before the run, so mid(before) keeps only the
    // lines this run added.
    QStringList loggedBy(const QByteArray& script) {
        const int before = static_cast<int>(newLogLines().size());
        const QString path = writeScript(QStringLiteral("out.sh"), script);
        const Result<ToolExit> run = runTool(m_state, path, {}, Logged, QString());
        EXPECT_TRUE(run && run->code == 0);
        return newLogLines().mid(before);
    }
};

} // namespace

TEST_F(ToolRunner, LoggedModeReadsWholeLinesWhateverPiecesTheyArriveIn) {
    // Partial lines, CRs anywhere, UTF-8, and a single byte left when the child ends.
    EXPECT_EQ(loggedBy("printf 'ab'; sleep 0.2; printf 'c\\nde'; sleep 0.2; printf 'f\\n'\n"),
              (QStringList{QStringLiteral("abc"), QStringLiteral("def")}));
    // Traced: a\rb\r\n gives ab, because a CR is dropped wherever it falls and CRLF ends one line.
    // c\r\n gives c, and the lone trailing CR yields no line.
    EXPECT_EQ(loggedBy("printf 'a\\rb\\r\\nc\\r\\n\\r'\n"),
              (QStringList{QStringLiteral("ab"), QStringLiteral("c")}));
    // Text after the last newline still becomes a line once the child ends.
    EXPECT_EQ(loggedBy("printf 'line\\nx'\n"),
              (QStringList{QStringLiteral("line"), QStringLiteral("x")}));
    EXPECT_EQ(loggedBy("printf 'x'\n"), (QStringList{QStringLiteral("x")}));
    EXPECT_EQ(loggedBy("printf 'Gr\\303\\274\\303\\237e \\342\\202\\254\\n'\n"),
              (QStringList{QStringLiteral("Grüße €")}));
    EXPECT_EQ(loggedBy("exit 0\n"), QStringList());
}

// Every argument arrives whole and untouched, whatever a shell or a line splitter would make of
// it; the exit code and standard error come back.
TEST_F(ToolRunner, ArgumentsArriveWholeAndTheExitComesBack) {
    // Prints each argument in angle brackets, one a line, so any splitting or joining shows. It
    // then writes two lines to standard error and exits with 3.
    const QString path = writeScript(QStringLiteral("args.sh"),
                                     "for a in \"$@\"; do echo \"<$a>\"; done\n"
                                     "echo 'Error: first' >&2; echo 'Error: why' >&2; exit 3\n");
    // Each of these would be split, dropped, expanded or run by a shell. The empty one must still
    // reach the child and print "<>".
    const QStringList arguments = {QStringLiteral("a  b"),      QString(),
                                   QStringLiteral("$HOME;x"),   QStringLiteral("q\"uo\"te"),
                                   QStringLiteral("`touch X`"), QStringLiteral("back\\slash")};
    const int before = static_cast<int>(newLogLines().size());
    const Result<ToolExit> run = runTool(m_state, path, arguments, Logged, QString());
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 3);
    EXPECT_EQ(run->errorText, QString()) << "a logged run's standard error is not kept";
    QStringList expected;
    for (const QString& argument : arguments)
        expected << u'<' + argument + u'>';
    EXPECT_EQ(newLogLines().mid(before), expected);
    EXPECT_FALSE(QFile::exists(QStringLiteral("X")));

    const Result<ToolExit> quiet = runTool(m_state, path, {}, Quiet, QString());
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->code, 3);
    // Quiet keeps standard error: the two lines come back joined by a newline, without the final
    // line end the script wrote.
    EXPECT_EQ(quiet->errorText, QStringLiteral("Error: first\nError: why"));
}

TEST_F(ToolRunner, WorkingFolderIsTheGivenOneOrTheCurrentOne) {
    const QString path = writeScript(QStringLiteral("pwd.sh"), "pwd -P\n");
    QDir().mkpath(startFolder() + QStringLiteral("sub"));
    // pwd -P prints the physical path, so the expected folder is canonicalised too; a symlink in
    // the path would otherwise break the comparison.
    const QString sub = QDir(startFolder() + QStringLiteral("sub")).canonicalPath();
    (void)runTool(m_state, path, {}, Logged, sub);
    (void)runTool(m_state, path, {}, Logged, QString());
    const QStringList lines = newLogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], sub);
    EXPECT_EQ(lines.last(), QDir::current().canonicalPath());
}

TEST_F(ToolRunner, ListingModePreparesTheListAndParsesEveryLine) {
    // Three lines: a size and a name separated by a tab and ending in CRLF, a bracketed kind and a
    // name ending in LF, and an unterminated line with no tab.
    const QString path =
        writeScript(QStringLiteral("ls.sh"), "printf '5\\tA.BAS\\r\\n[DIR]\\tSUB\\nError x'\n");
    // The stale row shows that a listing run clears the image rows first. The parsed lines land in
    // m_state.entries, not in rows.
    window().appendImageRow({QString(), QStringLiteral("stale")});
    EXPECT_TRUE(runTool(m_state, path, {}, Listing, QString()));
    EXPECT_EQ(window().imageRowCount(), 0);
    ASSERT_EQ(m_state.entries.size(), 3u);
    EXPECT_EQ(m_state.entries[0].name, QStringLiteral("A.BAS"));
    EXPECT_EQ(m_state.entries[0].size, QStringLiteral("5"));
    EXPECT_EQ(m_state.entries[1].kind, QStringLiteral("DIR"));
    // A line without a tab is still kept as an entry, whole, in the size field.
    EXPECT_EQ(m_state.entries[2].size, QStringLiteral("Error x"));

    m_state.entries.clear();
    // Below the image root, a failed start still leaves the prepared list: only the up-directory
    // row, and no entries.
    m_state.imageDir = QStringLiteral("/GAMES");
    const QString missing = startFolder() + QStringLiteral("missing");
    const Result<ToolExit> run = runTool(m_state, missing, {}, Listing, QString());
    ASSERT_FALSE(run);
    EXPECT_EQ(run.kind(), ErrorKind::NotStarted);
    EXPECT_TRUE(run.message().startsWith(missing + QStringLiteral(": ")))
        << run.message().toStdString();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("[Up Directory] ..||")});
    EXPECT_TRUE(m_state.entries.empty());
}

TEST_F(ToolRunner, ModesThatStartNothingOrDoNotCapture) {
    const QString marker = startFolder() + QStringLiteral("marker");
    const QString path = writeScript(QStringLiteral("mark.sh"), "sleep 0.3; echo done > \"$1\"\n");
    window().appendImageRow({QString(), QStringLiteral("kept")});
    // 7 and -1 are not modes, so the call reports NotStarted before starting anything. The marker
    // is never written and the existing row is not cleared.
    for (const int mode : {7, -1}) {
        const Result<ToolExit> run = runTool(m_state, path, {marker}, mode, QString());
        ASSERT_FALSE(run);
        EXPECT_EQ(run.kind(), ErrorKind::NotStarted);
    }
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(window().imageRowCount(), 1);

    // The script sleeps before writing the marker, so a marker present right after return shows
    // that WaitVisible waited for the child.
    EXPECT_TRUE(runTool(m_state, path, {marker}, WaitVisible, QString()));
    EXPECT_TRUE(QFile::exists(marker)) << "mode 3 returns only after the child ended";
    const QString missing = startFolder() + QStringLiteral("missing");
    for (const int mode : {int(WaitVisible), int(Quiet), int(Detached)})
        EXPECT_EQ(runTool(m_state, missing, {}, mode, QString()).kind(), ErrorKind::NotStarted);
}

TEST_F(ToolRunner, DetachedChildNeverStallsOnItsOutput) {
    // The child writes without end and never exits; the call returns at once and the child's
    // standard output leads nowhere, so it keeps running instead of blocking on a pipe.
    const QString pidFile = startFolder() + QStringLiteral("pid");
    // The pid goes to a temporary file that is renamed into place, so the poll below never reads a
    // half-written number. exec makes yes keep that pid.
    const QString path = writeScript(QStringLiteral("chatty.sh"),
                                     "echo $$ > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; exec yes\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(runTool(m_state, path, {pidFile}, Detached, QString()));
    EXPECT_LT(timer.elapsed(), 5000);
    for (int i = 0; i < 100 && !QFile::exists(pidFile); ++i)
        QThread::msleep(50);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Gives yes time to fill a pipe and block, if its output were a pipe.
    QThread::msleep(300);
    // On Linux, /proc/<pid>/fd/1 is a symlink to whatever the process's standard output is.
    const QString out = QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/1").arg(pid));
    EXPECT_EQ(out, QStringLiteral("/dev/null"));
    // Signal 0 only checks that the process exists; the SIGKILL after it ends the process before
    // the test finishes.
    EXPECT_EQ(::kill(pid, 0), 0) << "still running";
    ::kill(pid, SIGKILL);
}

TEST_F(ToolRunner, ClicksDuringARunAreDroppedAndNeverDispatched) {
    const QString path = writeScript(QStringLiteral("slow.sh"), "sleep 0.5; echo late\n");
    auto* target = static_cast<QPushButton*>(window().control(ControlId::CopyToImageButton));
    bool clicked = false;
    // The timer fires 100 ms into the half-second script. It fires at all only if runTool keeps
    // processing events while it waits, which clicked being true confirms.
    QTimer::singleShot(100, target, [&] {
        QTest::mouseClick(target, Qt::LeftButton);
        clicked = true;
    });
    EXPECT_TRUE(runTool(m_state, path, {}, Quiet, QString()));
    EXPECT_TRUE(clicked);
    // The click reached the button, yet no event was queued.
    EXPECT_TRUE(m_state.events.empty());
}

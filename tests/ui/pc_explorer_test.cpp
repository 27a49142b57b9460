// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/app_fixture.h"
#include "ui/pc_explorer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTest>

using namespace corvel;
using corvel::test::AppFixture;

namespace {

class ExplorerTest : public AppFixture {
protected:
    // Each test begins with the app started and its pending work dispatched, so the explorer
    // already shows the start folder.
    void SetUp() override {
        AppFixture::SetUp();
        start();
        dispatchPending();
    }

    PcExplorer& explorer() const { return *window().pcExplorer(); }

    // Fills folder with count files named file000, file001, ... and shows it.
    QString showFolderOfFiles(const QString& folder, int count) {
        // Names are padded to three digits so that name order matches number order: file000 to
        // file199.
        for (int i = 0; i < count; ++i)
            writeFile(folder + QStringLiteral("/file%1.txt").arg(i, 3, 10, QChar(u'0')), "x");
        // The explorer is given the folder's full path with a trailing slash, and that path is
        // returned for later use.
        const QString path = startFolder() + folder + u'/';
        m_state.window->setExplorerText(path);
        return path;
    }

    // Folder entries, such as "..", are skipped so that only files are compared.
    QStringList fileNames() const {
        QStringList names;
        for (int i = 0; i < explorer().entryCount(); ++i) {
            if (!explorer().entryIsFolder(i))
                names << explorer().entryName(i);
        }
        return names;
    }

    QStringList selectedNames() const {
        QStringList names;
        for (int i = 0; i < explorer().entryCount(); ++i) {
            if (explorer().entrySelected(i))
                names << explorer().entryName(i);
        }
        return names;
    }

    // rowAt(0) is the row at the top of the visible area, not necessarily row 0 of the list.
    QString topName() const { return explorer().entryName(explorer().rowAt(0)); }

    QString cellOf(const QString& name, int column) const {
        for (int i = 0; i < explorer().entryCount(); ++i) {
            if (explorer().entryName(i) == name)
                return explorer().model()->index(i, column).data().toString();
        }
        // An impossible cell text makes a missing entry fail the caller's comparison visibly.
        return QStringLiteral("<not listed>");
    }

    void clickEntry(const QString& name) {
        for (int i = 0; i < explorer().entryCount(); ++i) {
            if (explorer().entryName(i) != name)
                continue;
            // A real mouse click at the centre of the name cell selects the entry the way a user
            // would, and dispatchPending lets the window react to it.
            const QRect rect = explorer().visualRect(explorer().model()->index(i, 0));
            QTest::mouseClick(explorer().viewport(), Qt::LeftButton, {}, rect.center());
            dispatchPending();
            return;
        }
        // The test is marked as failed without aborting, because this is a void helper.
        ADD_FAILURE() << "not listed: " << name.toStdString();
    }
};

} // namespace

TEST_F(ExplorerTest, OnlyStarQuestionMarkAndSemicolonAreSpecialInAPattern) {
    // Each name contains a character that other pattern syntaxes treat as special: brackets, a
    // backslash, parentheses, a plus sign, braces or non-ASCII letters.
    const QStringList files = {QStringLiteral("x1.txt"),    QStringLiteral("x[1].txt"),
                               QStringLiteral("[1]"),       QStringLiteral("abc"),
                               QStringLiteral("ac"),        QStringLiteral("a\\b.txt"),
                               QStringLiteral("(v1)+.bas"), QStringLiteral("Ünï{2}.nex")};
    for (const QString& name : files)
        writeFile(QStringLiteral("pat/") + name, "x");
    const struct {
        const char* pattern;
        QStringList matching;
    } cases[] = {
        {"[1]", {QStringLiteral("[1]")}},
        {"*[1]*", {QStringLiteral("x[1].txt"), QStringLiteral("[1]")}},
        {"a?c", {QStringLiteral("abc")}},
        {"a\\b*", {QStringLiteral("a\\b.txt")}},
        {"(v1)+.*;X?.TXT", {QStringLiteral("(v1)+.bas"), QStringLiteral("x1.txt")}},
        {"ü*{2}.nex", {QStringLiteral("Ünï{2}.nex")}},
        {"", files},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The pattern is given after the folder in the same explorer text.
        m_state.window->setExplorerText(startFolder() + QStringLiteral("pat/") +
                                        QString::fromUtf8(c.pattern));
        QStringList expected = c.matching;
        QStringList listed = fileNames();
        // Both lists are sorted because listing order is not what this test checks.
        expected.sort();
        listed.sort();
        EXPECT_EQ(listed, expected);
    }

    // The filter field wraps its text in "*" and nothing else: brackets stay themselves.
    window().activateWindow();
    window().control(ControlId::FilterField)->setFocus();
    dispatchPending();
    // Typing "[1]" and pressing Return must give the same result as the pattern "*[1]*" above.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("[1]"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    dispatchPending();
    QStringList listed = fileNames();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("[1]"), QStringLiteral("x[1].txt")}));
}

TEST_F(ExplorerTest, AnotherFolderStartsAtItsTopWithNothingSelected) {
    // Going back to folder "one", scrolling to row 150 and clicking selects an entry far from the
    // top, so a reset on switching folders is noticeable.
    showFolderOfFiles(QStringLiteral("one"), 200);
    const QString two = showFolderOfFiles(QStringLiteral("two"), 200);
    m_state.window->setExplorerText(startFolder() + QStringLiteral("one/"));
    explorer().scrollTo(explorer().model()->index(150, 0), QAbstractItemView::PositionAtTop);
    clickEntry(topName());
    ASSERT_FALSE(selectedNames().isEmpty());
    // This confirms the view has really scrolled away from the ".." entry.
    ASSERT_NE(topName(), QStringLiteral(".."));

    m_state.window->setExplorerText(two);
    EXPECT_EQ(explorer().verticalScrollBar()->value(), 0);
    EXPECT_EQ(topName(), QStringLiteral(".."));
    EXPECT_EQ(selectedNames(), QStringList());
}

// Names coming and going above the view must not move the rows under the user's pointer.
TEST_F(ExplorerTest, ARefillOfTheSameFolderKeepsTheViewAndTheSelection) {
    // The selected entry is 3 rows below the top of the view, after scrolling to row 100.
    const QString folder = showFolderOfFiles(QStringLiteral("busy"), 200);
    explorer().scrollTo(explorer().model()->index(100, 0), QAbstractItemView::PositionAtTop);
    const QString top = topName();
    const QString picked = explorer().entryName(explorer().rowAt(0) + 3);
    clickEntry(picked);
    ASSERT_EQ(selectedNames(), QStringList{picked});

    // Two names that sort before "file" are added, and file005, also above the view, is removed.
    // This shifts the rows above the view by one, yet the same name must stay at the top.
    writeFile(QStringLiteral("busy/aaa new.txt"), "new");
    writeFile(QStringLiteral("busy/aab new.txt"), "new");
    QFile::remove(folder + QStringLiteral("file005.txt"));
    // The explorer picks up the change by itself, so the test waits up to 5 seconds for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return fileNames().contains(QStringLiteral("aab new.txt")) &&
                   !fileNames().contains(QStringLiteral("file005.txt"));
        },
        5000));
    EXPECT_EQ(topName(), top);
    EXPECT_EQ(selectedNames(), QStringList{picked});
    // The current index must follow the picked entry as well as the selection.
    EXPECT_EQ(explorer().entryName(explorer().currentIndex().row()), picked);

    // Setting the same folder again is a refill as well.
    m_state.window->setExplorerText(folder);
    EXPECT_EQ(topName(), top);
    EXPECT_EQ(selectedNames(), QStringList{picked});
}

TEST_F(ExplorerTest, AListedFileThatGrowsOrIsTouchedShowsItsNewSizeAndTime) {
    // A 100-byte file shows as "1 KB". After 3000 bytes are appended, its 3100 bytes must show as
    // "4 KB", so sizes appear to be rounded up to whole kilobytes.
    const QString path = writeFile(QStringLiteral("live/grow.txt"), QByteArray(100, 'g'));
    m_state.window->setExplorerText(startFolder() + QStringLiteral("live/"));
    ASSERT_EQ(cellOf(QStringLiteral("grow.txt"), PcExplorer::SizeColumn), QStringLiteral("1 KB"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(3000, 'g'));
    file.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return cellOf(QStringLiteral("grow.txt"), PcExplorer::SizeColumn) ==
                   QStringLiteral("4 KB");
        },
        5000));

    // The modification time is moved into the past, and the explorer must show the new time as
    // "2001-02-03 04:05".
    const QDateTime past(QDate(2001, 2, 3), QTime(4, 5));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return cellOf(QStringLiteral("grow.txt"), PcExplorer::ModifiedColumn) ==
                   QStringLiteral("2001-02-03 04:05");
        },
        5000));
}

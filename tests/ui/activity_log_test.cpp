// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/app_fixture.h"
#include "ui/activity_log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

using namespace corvel;
using corvel::test::AppFixture;

// Each append puts a line break before the text and keeps the text as given: "first", an empty
// string and "  two\nlines " give "\nfirst" + "\n" + "\n  two\nlines ", spaces included.
TEST(ActivityLog, BreakComesFirstAndTextIsInsertedUnchanged) {
    QPlainTextEdit view;
    appendToLog(&view, QStringLiteral("first"));
    appendToLog(&view, QString());
    appendToLog(&view, QStringLiteral("  two\nlines "));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("\nfirst\n\n  two\nlines "));
}

TEST(ActivityLog, AppendsAtTheEndDroppingTheSelectionAndShowsTheEnd) {
    QPlainTextEdit view;
    // At 200 by 60, fifty lines overflow the view, so a vertical scroll range exists.
    view.resize(200, 60);
    view.show();
    for (int i = 0; i < 50; ++i)
        appendToLog(&view, QStringLiteral("line %1").arg(i));
    QTextCursor selection(view.document());
    // Selects positions 3 to 12 and scrolls to the top, so the append must both drop the selection
    // and move the view.
    selection.setPosition(3);
    selection.setPosition(12, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    view.verticalScrollBar()->setValue(0);

    appendToLog(&view, QStringLiteral("newest"));
    EXPECT_TRUE(view.toPlainText().endsWith(QStringLiteral("line 49\nnewest")));
    EXPECT_FALSE(view.textCursor().hasSelection());
    // characterCount includes the final paragraph separator, so one less is the last cursor
    // position, just after "newest".
    EXPECT_EQ(view.textCursor().position(), view.document()->characterCount() - 1);
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect()));
}

namespace {
class ActivityLogWindow : public AppFixture {};
} // namespace

// The window's log keeps no undo history however long it gets, and each line reaches the
// document as one change at its end.
TEST_F(ActivityLogWindow, LogViewKeepsNoHistoryAndAppendsInOneChange) {
    start();
    QTextDocument* document = window().logView()->document();
    for (int i = 0; i < 1000; ++i)
        m_state.window->logLine(QStringLiteral("line %1").arg(i));
    EXPECT_EQ(document->availableUndoSteps(), 0);

    // The position where the insert must land, taken before the line is logged.
    const int end = document->characterCount() - 1;
    QSignalSpy changes(document, &QTextDocument::contentsChange);
    m_state.window->logLine(QStringLiteral("two\nparts"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toInt(), end);
    EXPECT_EQ(changes[0][1].toInt(), 0) << "nothing removed";
    // One contentsChange adding 10 characters, the break plus "two\nparts", shows that the break
    // and the text arrive together.
    EXPECT_EQ(changes[0][2].toInt(), QStringLiteral("\ntwo\nparts").size());
    EXPECT_EQ(document->availableUndoSteps(), 0);
}

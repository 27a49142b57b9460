// SPDX-License-Identifier: GPL-3.0-or-later
#include "activity_log.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace corvel {

void appendToLog(QPlainTextEdit* view, const QString& text) {
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    // The break and the text land as one change of the document. A view with a line limit
    // drops its oldest lines in that same change: dropped afterwards, as the document would on
    // its own, the text they held is never given back and memory grows with every line.
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.insertText(text);
    const int limit = view->maximumBlockCount();
    if (limit > 0 && view->document()->blockCount() > limit) {
        QTextCursor oldest(view->document());
        oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor,
                            view->document()->blockCount() - limit);
        oldest.removeSelectedText();
    }
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

} // namespace corvel

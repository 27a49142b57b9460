#include "activity_log.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace corvel {

void appendToLog(QPlainTextEdit* view, const QString& text) {
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    // The break and the text land as one change of the document.
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

} // namespace corvel

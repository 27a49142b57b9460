// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QPlainTextEdit;

namespace corvel {

// The log keeps this many of the most recent lines; older ones drop off the top, so a long
// session's memory stays flat.
inline constexpr int LogLineLimit = 10000;

// Appends one line at the end of a multi-line view: the break comes before the text, the
// user's selection is dropped and the view shows the end. One insertion, whatever the length.
void appendToLog(QPlainTextEdit* view, const QString& text);

} // namespace corvel

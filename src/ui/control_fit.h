// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QComboBox;
class QTableView;
class QWidget;

namespace corvel {

// The window's sizes are fixed, and the desktop's fallback fonts may run wider than the faces
// they were drawn for: these make the text give way, never the control.

// Narrows the font of a button, label or drop-down list until its caption, or each of its
// entries, fits the room the style leaves for text inside it.
void fitCaption(QWidget* control);
// Lets the list that drops down grow wider than the box, so each entry shows whole there.
void widenDropDown(QComboBox* box);
// Rows as high as the list's own font needs, whichever font that is.
void sizeRowsForFont(QTableView* list);

} // namespace corvel

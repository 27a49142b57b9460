// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_list.h"

#include "drop_paths.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace corvel {

// Column 0 has no header text, and the widths are 30, 220, 80 and 80 pixels. Drags run both ways
// with copy as the default. Right-clicks only emit customContextMenuRequested.
ImageList::ImageList(QWidget* parent) : QTableWidget(0, 4, parent) {
    setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Filename"), QStringLiteral("Type"), QStringLiteral("Size")});
    const int widths[] = {30, 220, 80, 80};
    for (int column = 0; column < 4; ++column)
        horizontalHeader()->resizeSection(column, widths[column]);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->hide();
    // The row height is the font's line height plus 4 pixels, which keeps rows compact.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab moves on to the next control instead of walking the cells.
    setTabKeyNavigation(false);
}

// Missing cells are left blank and extra cells are ignored. An invalid colour keeps the default
// foreground. Returns the new row's index.
int ImageList::appendRow(const QStringList& cells, const QColor& color) {
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        auto* item = new QTableWidgetItem(column < cells.size() ? cells[column] : QString());
        if (color.isValid())
            item->setForeground(color);
        setItem(row, column, item);
    }
    return row;
}

void ImageList::setRowColor(int row, const QColor& color) {
    for (int column = 0; column < columnCount(); ++column) {
        // Columns without an item are skipped instead of being dereferenced.
        if (QTableWidgetItem* it = item(row, column))
            it->setForeground(color);
    }
}

QString ImageList::cell(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it != nullptr ? it->text() : QString();
}

bool ImageList::rowSelected(int row) const {
    // Checks against the root index. With SelectRows a selected row has all its columns selected,
    // which this needs.
    return selectionModel()->isRowSelected(row, QModelIndex());
}

int ImageList::firstSelectedRow() const {
    int first = -1;
    // selectedRows gives no guaranteed order, so the smallest index is kept. Returns -1 when
    // nothing is selected.
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

int ImageList::selectedRowCount() const {
    return static_cast<int>(selectionModel()->selectedRows().size());
}

void ImageList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first so the selection is updated before the signal. Only a left
    // double-click emits it.
    QTableWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClickedRow();
}

void ImageList::keyPressEvent(QKeyEvent* event) {
    ControlEventType command = ControlEventType::None;
    // The keypad modifier is allowed, so keypad Enter counts. Keys with any other modifier, such
    // as Ctrl+Delete, go to the table.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Delete:
            command = ControlEventType::DeleteKey;
            break;
        case Qt::Key_F5:
            command = ControlEventType::RefreshKey;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = ControlEventType::OpenKey;
            break;
        case Qt::Key_Backspace:
            command = ControlEventType::UpKey;
            break;
        case Qt::Key_F2:
            command = ControlEventType::RenameKey;
            break;
        default:
            break;
        }
    }
    if (command == ControlEventType::None) {
        // Unmapped keys keep the table's own handling, such as arrow-key movement.
        QTableWidget::keyPressEvent(event);
        return;
    }
    // Enter acts on the row the keyboard is on, which the operations read as the selection.
    if (command == ControlEventType::OpenKey && currentIndex().isValid())
        selectionModel()->select(currentIndex(),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Q_EMIT commandKey(command);
}

void ImageList::startDrag(Qt::DropActions) {
    // No drag is started here: the drag is left to whoever receives dragStarted.
    Q_EMIT dragStarted();
}

void ImageList::dragEnterEvent(QDragEnterEvent* event) {
    // Accepting in both enter and move is what lets the drop land.
    acceptCopyDrop(event);
}

void ImageList::dragMoveEvent(QDragMoveEvent* event) {
    acceptCopyDrop(event);
}

void ImageList::dropEvent(QDropEvent* event) {
    // A drag of image rows gives an empty path list here.
    if (acceptCopyDrop(event))
        Q_EMIT filesDropped(droppedPaths(event->mimeData()));
}

} // namespace corvel

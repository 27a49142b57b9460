// SPDX-License-Identifier: GPL-3.0-or-later
#include "pc_explorer.h"

#include "deploy/name_patterns.h"
#include "drop_paths.h"
#include "platform/files.h"

#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>

namespace corvel {

namespace {
constexpr int FolderRole = Qt::UserRole + 1;
constexpr int SortKeyRole = Qt::UserRole + 2;

QList<QStandardItem*> makeRow(const QString& name, bool isFolder, const QFileInfo* info) {
    auto* nameItem = new QStandardItem(name);
    nameItem->setData(isFolder, FolderRole);
    auto* sizeItem = new QStandardItem();
    auto* typeItem = new QStandardItem();
    auto* modifiedItem = new QStandardItem();
    if (info != nullptr) {
        if (!isFolder) {
            sizeItem->setText(QString::number((info->size() + 1023) / 1024) +
                              QStringLiteral(" KB"));
            sizeItem->setData(info->size(), SortKeyRole);
            const QString suffix = info->suffix();
            typeItem->setText(suffix.isEmpty() ? QStringLiteral("File")
                                               : suffix.toUpper() + QStringLiteral(" File"));
        } else {
            typeItem->setText(QStringLiteral("File folder"));
        }
        modifiedItem->setText(info->lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        modifiedItem->setData(info->lastModified().toMSecsSinceEpoch(), SortKeyRole);
    }
    for (QStandardItem* item : {nameItem, sizeItem, typeItem, modifiedItem})
        item->setEditable(false);
    return {nameItem, sizeItem, typeItem, modifiedItem};
}

bool matchesAny(const QString& name, const QList<QRegularExpression>& patterns) {
    if (patterns.isEmpty())
        return true;
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const QRegularExpression& re) { return re.match(name).hasMatch(); });
}

QList<QRegularExpression> compilePatterns(const QString& pattern) {
    QList<QRegularExpression> out;
    for (const QString& p : pattern.split(u';', Qt::SkipEmptyParts))
        out << wildcardPattern(p);
    return out;
}

} // namespace

PcExplorer::PcExplorer(QWidget* parent)
    : QTableView(parent), m_model(new QStandardItemModel(0, 4, this)),
      m_watcher(new QFileSystemWatcher(this)) {
    m_model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                                        QStringLiteral("Type"), QStringLiteral("Modified")});
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->resizeSection(TypeColumn, 100);
    // Tab moves on to the next control instead of walking the cells.
    setTabKeyNavigation(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &PcExplorer::sortByHeader);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        refill();
        Q_EMIT folderShown();
    });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &PcExplorer::updateFile);
    openFolder(QDir::currentPath());
}

void PcExplorer::setText(const QString& text) {
    const QString native = QDir::toNativeSeparators(text);
    const qsizetype cut = native.lastIndexOf(QDir::separator());
    if (cut < 0) {
        if (native.isEmpty())
            openFolder(QString());
        return;
    }
    m_pattern = native.mid(cut + 1);
    openFolder(native.left(cut + 1));
}

void PcExplorer::openFolder(const QString& folder) {
    // An empty folder means the volume list. Any other folder goes through asFolderPath, because
    // rows are later turned into paths as m_folder + name and updateFile compares against
    // m_folder.
    const QString next = folder.isEmpty() ? QString() : platform::asFolderPath(folder);
    // Only the directory watch of the old folder goes here. The per-file watches are replaced by
    // watchListedFiles when fill runs.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    // Reopening the shown folder, for example with a new pattern from setText, takes the refill
    // path, so the selection and scroll position survive.
    const bool sameFolder = next == m_folder;
    m_folder = next;
    if (!m_folder.isEmpty())
        m_watcher->addPath(m_folder);
    if (sameFolder) {
        refill();
        Q_EMIT folderShown();
        return;
    }
    // Another folder starts at its top with nothing selected: names picked in the old one mean
    // nothing here.
    clearSelection();
    fill();
    // With no current index, Enter falls back to firstSelectedEntry. With nothing selected that
    // gives -1, which activate ignores.
    setCurrentIndex(QModelIndex());
    // The scroll range is made to match the new rows before scrollToTop, or the old range could
    // leave the view off the top.
    updateGeometries();
    scrollToTop();
    Q_EMIT folderShown();
}

// The rows under the user's pointer and the selection stay where they were while the folder
// changes on disk: the entry at the top of the view stays at the top, and the selected and
// current entries are found again by name.
void PcExplorer::refill() {
    // Names are captured rather than rows because fill rebuilds every item. A new entry or another
    // sort order moves rows, so an old row number would point at a different entry.
    QStringList selectedNames;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        selectedNames << m_model->item(index.row())->text();
    const QString current = entryName(currentIndex().row());
    const QString top = entryName(rowAt(0));
    const int scrolled = verticalScrollBar()->value();
    fill();
    QItemSelection selection;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (selectedNames.contains(m_model->item(row)->text()))
            selection.select(m_model->index(row, 0), m_model->index(row, ColumnCount - 1));
    }
    // NoUpdate moves only the current index. The selection is then set whole by ClearAndSelect,
    // which also drops anything the current-index change might have added.
    const int currentRow = rowNamed(current);
    if (currentRow >= 0)
        selectionModel()->setCurrentIndex(m_model->index(currentRow, 0),
                                          QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    updateGeometries(); // the scroll range follows the new rows before the view is placed
    // The old scroll value is restored first. If an entry appeared above the old top entry, that
    // entry has moved down, so the view is scrolled to put it back at the top. The horizontal
    // value is kept around scrollTo because scrollTo may also scroll sideways.
    verticalScrollBar()->setValue(scrolled);
    const int topRow = rowNamed(top);
    if (topRow >= 0 && topRow != rowAt(0)) {
        const int across = horizontalScrollBar()->value();
        scrollTo(m_model->index(topRow, 0), QAbstractItemView::PositionAtTop);
        horizontalScrollBar()->setValue(across);
    }
}

void PcExplorer::fill() {
    // removeRows deletes the old items, so the list is always rebuilt from nothing.
    m_model->removeRows(0, m_model->rowCount());
    if (m_folder.isEmpty())
        fillVolumes();
    else
        fillFolder();
    // The watched files come from the rows, so they are chosen only after the rows exist.
    watchListedFiles();
}

// Returns the first row whose text matches exactly, with case. An empty name gives -1, so a
// missing current entry or an empty view's top row (entryName gives an empty string out of range)
// never matches a row.
int PcExplorer::rowNamed(const QString& name) const {
    if (name.isEmpty())
        return -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row)->text() == name)
            return row;
    }
    return -1;
}

// A folder's watch reports names that come and go, not a file that grows or is touched; the
// listed files are watched one by one for that, up to a bound that keeps a huge folder from
// using up the system's watches.
void PcExplorer::watchListedFiles() {
    QSet<QString> wanted;
    // Only files count toward MaxWatchedFiles, and the scan stops once 2000 are wanted. On the
    // volume list every row is a folder, so every file watch is removed.
    for (int row = 0; row < m_model->rowCount() && wanted.size() < MaxWatchedFiles; ++row) {
        if (!entryIsFolder(row))
            wanted.insert(m_folder + m_model->item(row)->text());
    }
    const QStringList files = m_watcher->files();
    const QSet<QString> watched(files.begin(), files.end());
    // Set differences leave files that are already watched untouched, instead of removing and
    // re-adding every watch on each fill.
    const QSet<QString> gone = watched - wanted;
    const QSet<QString> added = wanted - watched;
    if (!gone.isEmpty())
        m_watcher->removePaths(QStringList(gone.begin(), gone.end()));
    if (!added.isEmpty())
        m_watcher->addPaths(QStringList(added.begin(), added.end()));
}

// A listed file changed in size or time: its cells are brought up to date in place, or the
// whole list is filled again when its order depends on them.
void PcExplorer::updateFile(const QString& path) {
    const QFileInfo info(path);
    const int row = rowNamed(info.fileName());
    // The event is dropped when it no longer belongs to the shown list. That happens when the file
    // is in another folder because the folder was changed, when it is not listed (row -1), or when
    // it is gone or is no longer a plain file.
    if (info.absolutePath() + u'/' != m_folder || row < 0 || !info.isFile())
        return;
    // When sorted by size or time, the changed file may need another place in the order, so only a
    // full refill keeps the order right.
    if (m_sortColumn == SizeColumn || m_sortColumn == ModifiedColumn) {
        refill();
        return;
    }
    const QList<QStandardItem*> fresh = makeRow(info.fileName(), false, &info);
    // setItem takes ownership of each new cell and deletes the cell it replaces. The fresh name
    // item is not used, so it is deleted here.
    for (int column = 1; column < ColumnCount; ++column)
        m_model->setItem(row, column, fresh[column]);
    delete fresh[0];
}

void PcExplorer::fillVolumes() {
    // Each volume becomes a folder row without details. Its text is the folder that activate
    // opens.
    for (const QString& folder : platform::mountedVolumeFolders())
        m_model->appendRow(makeRow(folder, true, nullptr));
}

void PcExplorer::fillFolder() {
    // ".." is listed even at the root. openParent turns it into the volume list there.
    m_model->appendRow(makeRow(QStringLiteral(".."), true, nullptr));
    const QDir dir(m_folder);
    // Folders and files are listed and sorted apart, so folders always come before files under
    // every sort, and the pattern filters only files. Without QDir::Hidden in the filters, hidden
    // entries are not listed.
    QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    QFileInfoList files = dir.entryInfoList(QDir::Files);
    const auto patterns = compilePatterns(m_pattern);
    // The Name column, and any column not named here, sorts by the lower-cased file name.
    const auto key = [this](const QFileInfo& info) -> QVariant {
        switch (m_sortColumn) {
        case SizeColumn:
            return info.size();
        case TypeColumn:
            return info.suffix().toLower();
        case ModifiedColumn:
            return info.lastModified().toMSecsSinceEpoch();
        default:
            return info.fileName().toLower();
        }
    };
    // Keys that tie, or that cannot be ordered, fall back to a case-insensitive name comparison,
    // and descending order reverses both. For example, "a.txt" and "b.txt" of equal size, sorted
    // by Size, come out a, b ascending and b, a descending.
    const auto less = [&](const QFileInfo& a, const QFileInfo& b) {
        const QVariant ka = key(a);
        const QVariant kb = key(b);
        const int c = QVariant::compare(ka, kb) == QPartialOrdering::Less      ? -1
                      : QVariant::compare(ka, kb) == QPartialOrdering::Greater ? 1
                                                                               : 0;
        const int byName = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        const int order = c != 0 ? c : byName;
        return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
    };
    std::stable_sort(folders.begin(), folders.end(), less);
    std::stable_sort(files.begin(), files.end(), less);
    for (const QFileInfo& info : folders)
        m_model->appendRow(makeRow(info.fileName(), true, &info));
    for (const QFileInfo& info : files) {
        if (matchesAny(info.fileName(), patterns))
            m_model->appendRow(makeRow(info.fileName(), false, &info));
    }
}

// Clicking the sorted column again flips the order, and clicking another column starts it
// ascending. refill is used instead of openFolder, so the selection and scroll position stay.
void PcExplorer::sortByHeader(int column) {
    if (column == m_sortColumn)
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        m_sortOrder = Qt::AscendingOrder;
    m_sortColumn = column;
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(column, m_sortOrder);
    refill();
}

int PcExplorer::entryCount() const {
    return m_model->rowCount();
}

// Out of range, including the -1 that rowAt or an invalid current index give, yields an empty
// name.
QString PcExplorer::entryName(int index) const {
    if (index < 0 || index >= m_model->rowCount())
        return {};
    return m_model->item(index)->text();
}

bool PcExplorer::entrySelected(int index) const {
    return selectionModel()->isRowSelected(index, QModelIndex());
}

// Returns the lowest selected row, or -1 when nothing is selected.
int PcExplorer::firstSelectedEntry() const {
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (entrySelected(row))
            return row;
    }
    return -1;
}

bool PcExplorer::entryIsFolder(int index) const {
    if (index < 0 || index >= m_model->rowCount())
        return false;
    return m_model->item(index)->data(FolderRole).toBool();
}

// Activating a file only reports it, and the folder stays. On the volume list the name is a volume
// folder and the pattern is cleared. Entering a sub-folder keeps the pattern.
void PcExplorer::activate(int row) {
    if (row < 0)
        return;
    const QString name = entryName(row);
    if (!entryIsFolder(row)) {
        Q_EMIT fileActivated();
        return;
    }
    if (m_folder.isEmpty()) {
        m_pattern.clear();
        openFolder(name);
    } else if (name == QStringLiteral("..")) {
        // openParent emits folderChanged itself, so this branch returns to avoid a second signal.
        openParent();
        return;
    } else {
        openFolder(m_folder + name);
    }
    Q_EMIT folderChanged();
}

// ".." of the file system's root leads to the list of volumes; the volumes have no parent.
void PcExplorer::openParent() {
    // cdUp fails at the root of the file system, and the empty folder then opens the volume list.
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    openFolder(dir.cdUp() ? dir.absolutePath() : QString());
    Q_EMIT folderChanged();
}

// The explorer never deletes PC files, so Delete is taken here and does nothing.
void PcExplorer::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier counts as plain, so the keypad Enter acts like Return. Keys pressed with
    // any other modifier map to 0 and go to the base class unchanged.
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    switch (plain ? event->key() : 0) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(currentIndex().isValid() ? currentIndex().row() : firstSelectedEntry());
        return;
    case Qt::Key_Backspace:
        openParent();
        return;
    case Qt::Key_F5:
        refill();
        return;
    case Qt::Key_Delete:
        return;
    default:
        QTableView::keyPressEvent(event);
    }
}

void PcExplorer::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first, so the selection and current index are already updated when
    // clickedEntry is heard.
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT clickedEntry();
    else if (event->button() == Qt::RightButton)
        Q_EMIT rightClicked();
}

void PcExplorer::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class is never called, so a double-click only activates. A left double-click on
    // empty space does nothing.
    if (event->button() == Qt::RightButton) {
        Q_EMIT rightDoubleClicked();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        activate(index.row());
}

void PcExplorer::startDrag(Qt::DropActions) {
    // The base drag is not started. Whatever drag happens is up to the listener of dragStarted.
    Q_EMIT dragStarted();
}

void PcExplorer::dragEnterEvent(QDragEnterEvent* event) {
    acceptCopyDrop(event);
}

void PcExplorer::dragMoveEvent(QDragMoveEvent* event) {
    acceptCopyDrop(event);
}

void PcExplorer::dropEvent(QDropEvent* event) {
    // The check that decides the drag enter and move events also decides the drop. filesDropped is
    // emitted only for an accepted drop.
    if (acceptCopyDrop(event))
        Q_EMIT filesDropped(droppedPaths(event->mimeData()));
}

} // namespace corvel

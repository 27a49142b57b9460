// SPDX-License-Identifier: GPL-3.0-or-later
#include "choice_dialog.h"

#include "platform/widgets/dialog_widgets.h"
#include "platform/widgets/requester_run.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

namespace corvel {

namespace {

// The dialog open inside runChoiceDialog, or null; set there before the dialog shows and cleared
// by that dialog's destructor.
ChoiceDialog* g_current = nullptr;

// The selection must stay visible when the list loses the focus, so the inactive highlight
// copies the active one.
void keepSelectionVisible(QAbstractItemView* view) {
    QPalette palette = view->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    view->setPalette(palette);
}

// Centres on the parent window's frame, else on the primary screen's free area; with neither, the
// area is invalid and the dialog keeps its place.
void centreOn(QWidget* dialog, QWidget* parent) {
    QRect area;
    if (parent != nullptr)
        area = parent->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

} // namespace

// Three pixels per character plus 190: a 20-character text gives 250.
int defaultChoiceWidth(const QString& text) {
    return 3 * static_cast<int>(text.size()) + 190;
}

int defaultChoiceHeight(std::size_t rows) {
    // The rounding mode is saved and put back, so nearbyint rounds to nearest with ties to even
    // and the caller's mode is left unchanged. Ten rows give ln 10 x 60 + 100 = 238.16, so 238;
    // one row gives 100.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double height = std::nearbyint(std::log(static_cast<double>(rows)) * 60.0 + 100.0);
    std::fesetround(previous);
    return static_cast<int>(height);
}

ChoiceDialog::ChoiceDialog(const ChoiceRequest& request, std::vector<ChoiceRow>& rows)
    : m_rows(rows), m_flags(request.flags) {
    // A width or height of zero or less in the request takes the default.
    const int width = request.width > 0 ? request.width : defaultChoiceWidth(request.text);
    const int height = request.height > 0 ? request.height : defaultChoiceHeight(rows.size());
    setFont(platform::dialogFont());
    setWindowTitle(request.title);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowFlag(Qt::WindowStaysOnTopHint, (m_flags & choice::OnTop) != 0);
    m_label = new QLabel(request.text, this);
    m_label->setAlignment(Qt::AlignCenter);

    // The order matters: the buttons and the list must exist before placeControls moves them, and
    // the rows must be in the list before widthShowingRows can measure them.
    buildButtons();
    buildList();
    placeControls(width, height);
    addRows();
    const int wider = widthShowingRows(width);
    if (wider > width)
        placeControls(wider, height);
    if (m_tree != nullptr)
        showLongRows(m_tree->width() - 10);
    bindKeys();
    // A default row applies in single choice only, and one outside the rows is ignored.
    if (!multiple() && request.defaultRow >= 0 &&
        request.defaultRow < static_cast<int>(m_rows.size()))
        setChosen(request.defaultRow, true);
    // The keyboard's highlight starts on a row, so Return has one to take.
    QAbstractItemView* view = listView();
    // NoUpdate moves the highlight to the first row without selecting it.
    if (!view->currentIndex().isValid())
        view->selectionModel()->setCurrentIndex(view->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
}

// Every control's place follows from the dialog's inner size.
void ChoiceDialog::placeControls(int width, int height) {
    // The label sits at the top, the list runs from y=25 to 45 pixels above the bottom, and the
    // 80x25 buttons sit 35 pixels up. At a height of 238 the list is 168 high and the buttons
    // start at 203. The buttons are centred with a 20-pixel gap, or with EdgeButtons they sit 5
    // pixels from each side.
    setFixedSize(width, height);
    m_label->setGeometry(0, 5, width, 20);
    const bool edges = (m_flags & choice::EdgeButtons) != 0;
    const int y = height - 35;
    m_ok->setGeometry(edges ? 5 : width / 2 - 90, y, 80, 25);
    m_cancel->setGeometry(edges ? width - 85 : width / 2 + 10, y, 80, 25);
    listView()->setGeometry(5, 25, width - 10, height - 70);
    // Only the plain list, neither Tree nor ListBox, has its column set to ten pixels less than
    // the list's width.
    if (m_tree != nullptr && (m_flags & (choice::Tree | choice::ListBox)) == 0)
        m_tree->setColumnWidth(0, width - 20);
}

// Rows are shown whole: a dialog too narrow for its longest row grows to fit it (room for the
// list's frame and a vertical scroll bar included), up to the screen's width; only a row wider
// than that leaves the list scrolling sideways.
int ChoiceDialog::widthShowingRows(int width) const {
    QAbstractItemView* view = listView();
    view->ensurePolished();
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    // With a width of 250 and a 1920-pixel screen, a need of 400 gives 400, a need of 2500 gives
    // 1920, and a need of 200 keeps 250. With no screen, the need itself is the limit.
    const int needed = view->sizeHintForColumn(0) + 2 * view->frameWidth() + scrollBar + 10;
    int limit = needed;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        limit = screen->availableGeometry().width();
    return std::max(width, std::min(needed, limit));
}

ChoiceDialog::~ChoiceDialog() {
    if (g_current == this)
        g_current = nullptr;
}

ChoiceDialog* ChoiceDialog::current() {
    return g_current;
}

void ChoiceDialog::buildButtons() {
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    // OK takes Return by default, and Cancel never becomes the default when it has the focus.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &ChoiceDialog::attemptAccept);
    connect(m_cancel, &QPushButton::clicked, this, &ChoiceDialog::reject);
}

void ChoiceDialog::buildList() {
    // Tree gives a tree with a check box on each row in multiple choice. ListBox gives a list in
    // which each click toggles a row in multiple choice. Otherwise there is a flat tree whose
    // selection extends with Shift and Ctrl in multiple choice.
    if ((m_flags & choice::Tree) != 0) {
        m_tree = new QTreeWidget(this);
        const bool hierarchy = (m_flags & choice::Hierarchy) != 0;
        m_tree->setRootIsDecorated(hierarchy);
        m_tree->setItemsExpandable(hierarchy);
        m_treeChecks = multiple();
        m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    } else if ((m_flags & choice::ListBox) != 0) {
        m_list = new QListWidget(this);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_list->setSelectionMode(multiple() ? QAbstractItemView::MultiSelection
                                            : QAbstractItemView::SingleSelection);
    } else {
        m_tree = new QTreeWidget(this);
        m_tree->setRootIsDecorated(false);
        m_tree->setHeaderLabel(windowTitle());
        m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_tree->setSelectionMode(multiple() ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
    }
    if (m_tree != nullptr) {
        m_tree->setHeaderHidden(true);
        m_tree->setColumnCount(1);
    }
    QAbstractItemView* view = listView();
    keepSelectionVisible(view);
    connect(view, &QAbstractItemView::doubleClicked, this, &ChoiceDialog::attemptAccept);
}

QAbstractItemView* ChoiceDialog::listView() const {
    if (m_tree != nullptr)
        return m_tree;
    return m_list;
}

void ChoiceDialog::addRows() {
    // Only a Tree with Hierarchy nests rows, and there a row's value is its level.
    const bool hierarchy =
        (m_flags & (choice::Tree | choice::Hierarchy)) == (choice::Tree | choice::Hierarchy);
    // In a hierarchy each row hangs below the nearest earlier row one level up.
    std::vector<QTreeWidgetItem*> lastAtLevel;
    for (const ChoiceRow& row : m_rows) {
        if (m_list != nullptr) {
            auto* item = new QListWidgetItem(row.text, m_list);
            if (row.disabled)
                item->setForeground(m_list->palette().brush(QPalette::Disabled, QPalette::Text));
            continue;
        }
        QTreeWidgetItem* parentItem = nullptr;
        // The level is clamped to the levels seen so far. Values 0, 1, 2, 1 make A a top row, B a
        // child of A, C a child of B and D a child of A; a 5 right after A also makes a child of
        // A.
        if (hierarchy && row.value > 0 && !lastAtLevel.empty()) {
            const std::size_t level =
                std::min(static_cast<std::size_t>(row.value), lastAtLevel.size());
            parentItem = lastAtLevel[level - 1];
        }
        auto* item =
            parentItem != nullptr ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        item->setText(0, row.text);
        if (row.disabled)
            item->setForeground(0, m_tree->palette().brush(QPalette::Disabled, QPalette::Text));
        if (m_treeChecks)
            item->setCheckState(0, Qt::Unchecked);
        if (hierarchy) {
            const std::size_t depth =
                parentItem != nullptr
                    ? std::min(static_cast<std::size_t>(row.value), lastAtLevel.size())
                    : 0;
            lastAtLevel.resize(depth);
            lastAtLevel.push_back(item);
        }
        m_treeItems.push_back(item);
    }
    if (m_tree != nullptr)
        m_tree->expandAll();
    // In multiple choice a nonzero value starts the row chosen; in single choice the values are
    // left untouched.
    if (multiple())
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            setChosen(static_cast<int>(i), m_rows[i].value != 0);
}

// A row still longer than the list once the dialog has grown to the screen's width is not cut
// short but widens its column, so the list scrolls sideways, and the row's tooltip shows it whole.
void ChoiceDialog::showLongRows(int visibleWidth) {
    // Stretch is off so the column keeps the width set here, which is never less than the visible
    // room.
    m_tree->header()->setStretchLastSection(false);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tree->resizeColumnToContents(0);
    m_tree->setColumnWidth(0, std::max(visibleWidth, m_tree->columnWidth(0)));
    // Room for the item's own margins, the tree's indentation aside.
    constexpr int ItemMargins = 8;
    const QFontMetrics metrics(m_tree->font());
    for (QTreeWidgetItem* item : m_treeItems)
        if (metrics.horizontalAdvance(item->text(0)) + ItemMargins > visibleWidth)
            item->setToolTip(0, item->text(0));
}

// The dialog's three keys are taken before the list or a button sees them: item views claim
// Ctrl+A for their own select-all, and Return on a focused Cancel button would otherwise cancel.
bool ChoiceDialog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only the three exact combinations count; with a modifier such as Shift the key is a
    // different one and passes on.
    const bool key = type == QEvent::ShortcutOverride || type == QEvent::KeyPress;
    if (key && (watched == this ||
                (watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched))))) {
        const QKeyCombination keys = static_cast<QKeyEvent*>(event)->keyCombination();
        const bool ours = keys == QKeyCombination(Qt::Key_Return) ||
                          keys == QKeyCombination(Qt::Key_Escape) ||
                          keys == QKeyCombination(Qt::CTRL, Qt::Key_A);
        // Accepting the override claims the key, so no shortcut fires, and the same key comes back
        // as a KeyPress, which the branch below handles.
        if (ours && type == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (ours) {
            if (keys.key() == Qt::Key_Return) {
                chooseCurrentWhenNoneIs();
                attemptAccept();
            } else if (keys.key() == Qt::Key_Escape)
                reject();
            else
                chooseAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ChoiceDialog::bindKeys() {
    // The filter sits on the list, both buttons and the dialog itself, so the three keys are
    // caught wherever the focus is inside it.
    for (QWidget* target : {static_cast<QWidget*>(listView()), static_cast<QWidget*>(m_ok),
                            static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(this)})
        target->installEventFilter(this);
}

bool ChoiceDialog::isChosen(int row) const {
    // Expects a row within range. A check box's state counts when the tree has them; otherwise the
    // selection does.
    if (m_list != nullptr)
        return m_list->item(row)->isSelected();
    QTreeWidgetItem* item = m_treeItems[static_cast<std::size_t>(row)];
    return m_treeChecks ? item->checkState(0) == Qt::Checked : item->isSelected();
}

void ChoiceDialog::setChosen(int row, bool chosen) {
    // Out-of-range rows are ignored. In single choice the current row moves first so the highlight
    // follows the pick; with check boxes only the check changes.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    if (m_list != nullptr) {
        if (!multiple() && chosen)
            m_list->setCurrentRow(row);
        m_list->item(row)->setSelected(chosen);
        return;
    }
    QTreeWidgetItem* item = m_treeItems[static_cast<std::size_t>(row)];
    if (m_treeChecks) {
        item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
        return;
    }
    if (!multiple() && chosen)
        m_tree->setCurrentItem(item);
    item->setSelected(chosen);
}

// Return takes the highlighted row when no row is chosen yet: in multiple choice nothing starts
// chosen, and the highlight alone looks like a choice.
void ChoiceDialog::chooseCurrentWhenNoneIs() {
    // If any row is already chosen, nothing changes; with no highlighted row, row stays -1 and
    // nothing is chosen.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (isChosen(static_cast<int>(i)))
            return;
    int row = -1;
    if (m_list != nullptr) {
        row = m_list->currentRow();
    } else {
        const auto found = std::find(m_treeItems.begin(), m_treeItems.end(), m_tree->currentItem());
        if (found != m_treeItems.end())
            row = static_cast<int>(found - m_treeItems.begin());
    }
    if (row >= 0)
        setChosen(row, true);
}

void ChoiceDialog::chooseAll() {
    // Single choice has no select-all, so Ctrl+A does nothing there. Disabled rows get chosen too,
    // but attemptAccept does not count them.
    if (!multiple())
        return;
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row)
        setChosen(row, true);
}

void ChoiceDialog::attemptAccept() {
    if (multiple()) {
        // Each row's value is rewritten to 1 or 0, and disabled rows to 0, before the count is
        // checked, so the values change even when the dialog stays open. Three chosen rows with
        // one disabled give 2.
        int count = 0;
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            const bool counts = !m_rows[i].disabled && isChosen(static_cast<int>(i));
            m_rows[i].value = counts ? 1 : 0;
            count += counts ? 1 : 0;
        }
        m_outcome = count;
        if (count > 0 || (m_flags & choice::AllowNone) != 0)
            accept();
        return;
    }
    // The first chosen row wins; a disabled one, or no chosen row at all, leaves the dialog open.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!isChosen(static_cast<int>(i)))
            continue;
        if (m_rows[i].disabled)
            return;
        m_outcome = static_cast<int>(i);
        accept();
        return;
    }
}

void ChoiceDialog::reject() {
    // The outcome is set before closing, so Escape, Cancel and any other path through reject
    // report a cancel.
    m_outcome = choice::Cancelled;
    QDialog::reject();
}

int runChoiceDialog(const ChoiceRequest& request, std::vector<ChoiceRow>& rows,
                    const std::function<int()>& script) {
    if (rows.empty())
        return choice::Cancelled;
    QWidget* parent = request.parent;
    ChoiceDialog dialog(request, rows);
    // The dialog lives on this stack, so its destructor clears the global when this function
    // returns.
    g_current = &dialog;
    centreOn(&dialog, parent != nullptr ? parent->window() : nullptr);
    // The list has the focus once the dialog shows. The parent and every other window take no
    // input until it is answered, and a close request for the main window cancels it.
    dialog.listView()->setFocus();
    if (script) {
        // The timer belongs to the dialog, so the references it captures stay valid while it can
        // fire; it runs once, after the requester's wait has begun.
        QTimer::singleShot(0, &dialog, [&dialog, &script] {
            script();
            if (dialog.isVisible())
                dialog.reject();
        });
    }
    platform::runRequester(dialog, parent);
    int result = dialog.outcome();
    // With ReturnValue, a single pick gives the row's value instead of its index: picking row 2
    // when the values are 10, 20 and 30 returns 30. Counts and cancels pass through unchanged.
    if (result >= 0 && !dialog.multiple() && (request.flags & choice::ReturnValue) != 0)
        result = rows[static_cast<std::size_t>(result)].value;
    return result;
}

void installChoiceDialog() {
    setChoicePresenter(runChoiceDialog);
}

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"
#include "platform/widgets/application.h"
#include "platform/widgets/dialog_widgets.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/requester_run.h"
#include "support/app_fixture.h"
#include "ui/image_list.h"
#include "ui/pc_explorer.h"
#include "ui/status_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTimer>

using namespace corvel;
using corvel::test::AppFixture;

namespace {

// Pairs a control with the geometry it must have, in the window's own coordinates.
struct Placement {
    ControlId id;
    QRect rect;
};

// Each rectangle is x, y, width, height inside the fixed 970 × 660 window. The status bar is
// checked separately in expectLayout.
const Placement Layout[] = {
    {ControlId::ImageList, {530, 90, 430, 450}},
    {ControlId::PcExplorer, {10, 120, 450, 380}},
    {ControlId::PcPathCombo, {10, 70, 200, 35}},
    {ControlId::ImagePathField, {10, 20, 730, 35}},
    {ControlId::SelectImageButton, {780, 20, 160, 35}},
    {ControlId::FilterField, {290, 70, 170, 35}},
    {ControlId::FilterLabel, {220, 85, 50, 20}},
    {ControlId::LaunchCustomButton, {790, 590, 120, 40}},
    {ControlId::LaunchButton, {10, 600, 100, 25}},
    {ControlId::ScreenSizeCombo, {130, 600, 100, 25}},
    {ControlId::SoundCombo, {250, 600, 100, 25}},
    {ControlId::VsyncCombo, {370, 600, 100, 25}},
    {ControlId::JoystickCombo, {490, 600, 100, 25}},
    {ControlId::HertzCombo, {610, 600, 100, 25}},
    {ControlId::CopyToImageButton, {470, 270, 50, 40}},
    {ControlId::CopyToPcButton, {470, 320, 50, 40}},
    {ControlId::NewFolderButton, {620, 550, 120, 30}},
    {ControlId::DeleteFilesButton, {750, 550, 120, 30}},
    {ControlId::ConfigButton, {920, 590, 40, 40}},
    {ControlId::LogView, {10, 510, 450, 80}},
    {ControlId::ImageTitleLabel, {530, 70, 430, 20}},
};

class MainWindowTest : public AppFixture {
protected:
    // The status bar spans the full width and sits at the bottom edge: 637 + 23 = 660, the
    // window's height.
    void expectLayout() {
        for (const Placement& p : Layout)
            EXPECT_EQ(window().control(p.id)->geometry(), p.rect) << static_cast<int>(p.id);
        EXPECT_EQ(window().statusBar()->geometry(), QRect(0, 637, 970, 23));
    }
};

} // namespace

TEST_F(MainWindowTest, EveryControlHasItsPlaceAfterStartAndAfterARestore) {
    start();
    EXPECT_TRUE(dispatchPending());
    EXPECT_EQ(window().size(), QSize(970, 660));
    // Equal minimum and maximum sizes keep the window at one fixed size.
    EXPECT_EQ(window().minimumSize(), window().maximumSize());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Corvel 1.3"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame's centre may be up to 2 pixels (Manhattan distance) from the screen's centre,
    // which allows for rounding when a difference is odd.
    EXPECT_LE((window().frameGeometry().center() - screen.center()).manhattanLength(), 2);
    expectLayout();

    // The image list is moved on purpose, so the final expectLayout can only pass if restoring the
    // window places the controls again.
    window().imageList()->setGeometry(0, 0, 10, 10);
    window().showMinimized();
    QApplication::processEvents();
    // Minimising must queue nothing into m_state.events.
    EXPECT_TRUE(m_state.events.empty()) << "minimising announces no new size";
    window().showNormal();
    // Restoring from minimised must leave something for dispatchPending to handle, and after that
    // every control is back in its place.
    EXPECT_TRUE(dispatchPending());
    expectLayout();
}

TEST_F(MainWindowTest, ControlsCarryTheirCaptionsFontsAndColumns) {
    start();
    MainWindow& w = window();
    // The cast assumes a push button, so this lambda is only called with button ids.
    const auto caption = [&](ControlId id) {
        return static_cast<QPushButton*>(w.control(id))->text();
    };
    EXPECT_EQ(caption(ControlId::CopyToImageButton), QStringLiteral(">>>>"));
    EXPECT_EQ(caption(ControlId::CopyToPcButton), QStringLiteral("<<<<"));
    EXPECT_EQ(caption(ControlId::NewFolderButton), QStringLiteral("New Folder"));
    EXPECT_EQ(caption(ControlId::DeleteFilesButton), QStringLiteral("Delete Files"));
    EXPECT_EQ(caption(ControlId::ConfigButton), QStringLiteral("CFG"));
    EXPECT_EQ(caption(ControlId::LaunchButton), QStringLiteral("Launch"));
    EXPECT_TRUE(w.control(ControlId::CopyToImageButton)->font().bold());
    EXPECT_EQ(w.control(ControlId::CopyToImageButton)->font().pointSize(), 10);
    // Unlike CopyToImageButton, which is bold at 10 points, these two buttons keep the window's
    // font unchanged.
    for (ControlId plain : {ControlId::CopyToPcButton, ControlId::ConfigButton})
        EXPECT_EQ(w.control(plain)->font(), w.font()) << "the window's dialog font";
    EXPECT_FALSE(w.font().bold());
    EXPECT_EQ(w.control(ControlId::ImageList)->font(), platform::fontByNumber(0));
    EXPECT_EQ(w.control(ControlId::ImageTitleLabel)->font(), platform::fontByNumber(6));

    ImageList& list = *w.imageList();
    ASSERT_EQ(list.columnCount(), 4);
    // The first column has no title and is 30 pixels wide; the other three are named and sized
    // below.
    const char* titles[] = {"", "Filename", "Type", "Size"};
    const int widths[] = {30, 220, 80, 80};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list.horizontalHeaderItem(c)->text(), QString::fromLatin1(titles[c]));
        EXPECT_EQ(list.columnWidth(c), widths[c]);
    }
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.pcExplorer()->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(MainWindowTest, ContextMenuOpensOnlyOverTheImageListAtThePointer) {
    start();
    dispatchPending();
    QMenu* menu = window().imageContextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Launch"), QStringLiteral("View/Edit Notepad"),
                                     QStringLiteral("-"), QStringLiteral("Delete")}));

    const QPoint pointer(300, 200);
    // The pointer is moved to a known point so that the menu's position can be checked against it
    // later.
    QCursor::setPos(pointer);
    // Context-menu requests over any control other than the image list must leave the menu hidden.
    for (QWidget* other : {window().control(ControlId::PcExplorer),
                           window().control(ControlId::CopyToImageButton)}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                other->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(other, &event);
        EXPECT_FALSE(menu->isVisible());
    }
    // The keyboard's menu key uses the pointer's position too, not the list's.
    QContextMenuEvent keyEvent(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    // The event's own positions are zero, so the menu can only land near the pointer if the window
    // takes the pointer's position itself. With the pointer at (300, 200), the menu's top-left is
    // expected at (299, 199).
    QApplication::sendEvent(window().imageList()->viewport(), &keyEvent);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QCursor::pos() - QPoint(1, 1));

    // Triggering the last action, "Delete", must queue exactly one event, with menu number 303.
    menu->actions().constLast()->trigger();
    // The action is triggered directly rather than clicked, so the menu is hidden by hand.
    menu->hide();
    ASSERT_EQ(m_state.events.size(), 1u);
    EXPECT_EQ(m_state.events.waitForEvent().menuNumber, 303);
}

TEST_F(MainWindowTest, StatusBarFieldsStartAsReadyEmptyBarAndWaiting) {
    start();
    StatusBar& bar = *window().statusBar();
    EXPECT_EQ(bar.text(0), QStringLiteral("Ready"));
    EXPECT_EQ(bar.label(0)->frameShape(), QFrame::NoFrame);
    // Field 1 holds a progress bar from the start, at 0 of a range ending at 100.
    ASSERT_NE(bar.progressBar(1), nullptr);
    EXPECT_EQ(bar.progressBar(1)->value(), 0);
    EXPECT_EQ(bar.progressBar(1)->maximum(), 100);
    EXPECT_EQ(bar.text(2), QStringLiteral("Waiting"));
    // The three field labels' widths plus 6 must come to exactly 700 pixels.
    EXPECT_EQ(bar.label(0)->width() + bar.label(1)->width() + bar.label(2)->width() + 6, 700);
}

TEST_F(MainWindowTest, ProgressFieldFillsInProportionAndTextHidesTheBar) {
    start();
    MainWindowPort& port = *m_state.window;
    StatusBar& bar = *window().statusBar();
    // The expected percentage comes from the bar's own value and range, so the test does not
    // depend on how the window scales values into the bar. 7 of 0..5 clamps to 100, -3 clamps to
    // 0, and 5,000,000,000 of 10,000,000,000 (beyond a 32-bit int) must still show 50.
    struct Case {
        qint64 value, min, max;
        int expectedPercent;
    } cases[] = {{1, 0, 1, 100},
                 {0, 0, 1, 0},
                 {7, 0, 5, 100},
                 {-3, 0, 5, 0},
                 {5'000'000'000, 0, 10'000'000'000, 50}};
    for (const Case& c : cases) {
        port.setStatusProgress(1, c.value, FieldStyle::Raised, c.min, c.max);
        const QProgressBar* p = bar.progressBar(1);
        // This is computed in 64 bits so that multiplying the difference by 100 cannot overflow an
        // int.
        const qint64 percent =
            qint64(p->value() - p->minimum()) * 100 / (p->maximum() - p->minimum());
        EXPECT_EQ(percent, c.expectedPercent) << c.value;
        EXPECT_EQ(bar.label(1)->frameShadow(), QFrame::Raised);
    }
    // With no range passed, the range stays 0..10,000,000,000, and progressMaximum reports it as a
    // 64-bit value.
    port.setStatusProgress(1, 3, FieldStyle::Plain); // keeps the last range
    EXPECT_EQ(bar.progressMaximum(1), 10'000'000'000);

    port.setStatusText(2, QStringLiteral("Done"));
    EXPECT_EQ(bar.text(2), QStringLiteral("Done"));
    // Setting a progress value on field 2 replaces its "Done" text with a visible bar. Setting
    // text afterwards hides the bar again.
    port.setStatusProgress(2, 1, FieldStyle::Plain, 0, 2);
    EXPECT_TRUE(bar.text(2).isEmpty());
    EXPECT_TRUE(bar.progressBar(2)->isVisible());
    port.setStatusText(2, QStringLiteral("Extracting .... "), FieldStyle::Borderless,
                       FieldAlign::Right);
    EXPECT_FALSE(bar.progressBar(2)->isVisible());
    // Only the horizontal bits of the alignment are compared, so any vertical alignment the label
    // also carries does not matter.
    EXPECT_EQ(bar.label(2)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

// The wait cursor belongs to the window's own surface: the controls keep their own pointers, and
// taking it back leaves every control as it was.
TEST_F(MainWindowTest, WaitCursorShowsOnlyOverTheWindowsOwnSurface) {
    start();
    MainWindow& w = window();
    QWidget* const controls[] = {w.imageList()->viewport(),
                                 w.pcExplorer()->viewport(),
                                 w.control(ControlId::LaunchButton),
                                 w.control(ControlId::ScreenSizeCombo),
                                 w.statusBar(),
                                 w.logView()->viewport(),
                                 w.control(ControlId::FilterField)};
    // The wait cursor is set through the port rather than on the widget, so this exercises the
    // window's own cursor handling.
    m_state.window->setCursor(platform::WindowCursor::Wait);
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
    for (QWidget* control : controls)
        EXPECT_NE(control->cursor().shape(), Qt::WaitCursor) << control->metaObject()->className();
    EXPECT_EQ(w.control(ControlId::FilterField)->cursor().shape(), Qt::IBeamCursor);

    m_state.window->setCursor(platform::WindowCursor::None);
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
    // After the cursor is taken back, the launch button has no cursor of its own (WA_SetCursor is
    // clear), so it inherits again.
    EXPECT_FALSE(w.control(ControlId::LaunchButton)->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(w.control(ControlId::FilterField)->cursor().shape(), Qt::IBeamCursor);
}

// The room a control's style leaves for its text.
static int textRoom(QWidget* control) {
    // For a button, the room for text is the width of the contents rectangle that its style
    // reports.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .width();
    }
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        // For a combo box, the room is the style's edit-field width less 2 pixels.
        return box->style()
                   ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                   .width() -
               2;
    }
    auto* label = static_cast<QLabel*>(control);
    // For a label, the room is the contents width less the indent. A negative indent counts as
    // none here.
    return label->contentsRect().width() - std::max(label->indent(), 0);
}

// With the fonts the desktop falls back to, every caption and entry reads whole in the fixed
// layout, the drop-down lists give each entry its width, rows fit their list's own font, and the
// status bar's first field keeps its text off the window's edge.
TEST_F(MainWindowTest, EveryCaptionEntryAndRowReadsWholeAtTheFixedGeometry) {
    start();
    dispatchPending();
    MainWindow& w = window();
    StatusBar& bar = *w.statusBar();
    // Each control is listed with every text it can show; a combo box lists all of its entries,
    // because any one of them may be selected.
    const std::pair<QWidget*, QStringList> captions[] = {
        {w.control(ControlId::FilterLabel), {QStringLiteral("FILTER : ")}},
        {w.control(ControlId::SelectImageButton), {QStringLiteral("Select Disk Image")}},
        {w.control(ControlId::LaunchCustomButton), {QStringLiteral("LaunchCustom")}},
        {w.control(ControlId::LaunchButton), {QStringLiteral("Launch")}},
        {w.control(ControlId::CopyToImageButton), {QStringLiteral(">>>>")}},
        {w.control(ControlId::CopyToPcButton), {QStringLiteral("<<<<")}},
        {w.control(ControlId::NewFolderButton), {QStringLiteral("New Folder")}},
        {w.control(ControlId::DeleteFilesButton), {QStringLiteral("Delete Files")}},
        {w.control(ControlId::ConfigButton), {QStringLiteral("CFG")}},
        {w.control(ControlId::ScreenSizeCombo),
         {QStringLiteral("Screen Size X1"), QStringLiteral("Screen Size X2"),
          QStringLiteral("Screen Size X3")}},
        {w.control(ControlId::SoundCombo),
         {QStringLiteral("Sound On"), QStringLiteral("Sound Off")}},
        {w.control(ControlId::VsyncCombo),
         {QStringLiteral("Vsync On"), QStringLiteral("Vsync Off")}},
        {w.control(ControlId::JoystickCombo),
         {QStringLiteral("Joystick On"), QStringLiteral("Joystick Off")}},
        {w.control(ControlId::HertzCombo), {QStringLiteral("50Hz"), QStringLiteral("60Hz")}},
        {bar.label(0), {QStringLiteral("Ready")}},
        {bar.label(2), {QStringLiteral("Waiting")}},
    };
    for (const auto& [control, texts] : captions) {
        const QFontMetrics metrics(control->font());
        for (const QString& text : texts)
            EXPECT_LE(metrics.horizontalAdvance(text), textRoom(control))
                << text.toStdString() << " in " << control->font().toString().toStdString();
        // A floor of 6 points stops the captions from fitting merely because the font has been
        // shrunk.
        EXPECT_GE(control->font().pointSizeF(), 6.0);
    }
    // The first field's text starts where the label starts in the window plus its indent, and that
    // must be at least 3 pixels from the left edge.
    EXPECT_GE(bar.label(0)->mapTo(&w, QPoint(0, 0)).x() + bar.label(0)->indent(), 3);

    for (ControlId id : {ControlId::ScreenSizeCombo, ControlId::SoundCombo, ControlId::VsyncCombo,
                         ControlId::JoystickCombo, ControlId::HertzCombo}) {
        auto* box = static_cast<QComboBox*>(w.control(id));
        // The popup is opened so that its view lays out its rows, which makes visualRect
        // meaningful.
        box->showPopup();
        QAbstractItemView* view = box->view();
        for (int row = 0; row < box->count(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            // Each entry's row must be at least as wide as the entry's size hint, so no entry is
            // clipped.
            EXPECT_GE(view->visualRect(index).width(), view->sizeHintForIndex(index).width())
                << box->itemText(row).toStdString();
        }
        box->hidePopup();
    }

    // A row is added to the image list so that row 0 exists there as well as in the explorer. Each
    // row must be at least 2 pixels taller than its list's font.
    m_state.window->appendImageRow({QString(), QStringLiteral("GAMES"), QStringLiteral("DIR")});
    for (QTableView* list :
         {static_cast<QTableView*>(w.imageList()), static_cast<QTableView*>(w.pcExplorer())})
        EXPECT_GE(list->rowHeight(0), QFontMetrics(list->font()).height() + 2);
}

// Requesters show in the desktop's dialog font, not the main window's small one, and open
// centred on the main window (the about box among them).
TEST_F(MainWindowTest, DialogsUseTheDesktopsDialogFontAndCentreOnTheWindow) {
    start();
    dispatchPending();
    platform::Dialogs& dialogs = platform::dialogs();
    // Turning scripting off makes each call open a real, blocking requester. The 5 ms timer finds
    // the open requester, records its font and centre, and rejects it so that the call returns.
    dialogs.setScripted(false);
    std::vector<std::pair<QFont, QPoint>> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* open = platform::openRequester();
        if (open == nullptr || !open->isVisible())
            return;
        seen.emplace_back(open->font(), open->frameGeometry().center());
        open->reject();
    });
    // The timer must be running before the first blocking call, because only the event loop inside
    // that call can fire it.
    poll.start(5);
    dialogs.messageBox(QStringLiteral("Corvel"), QStringLiteral("About"));
    dialogs.askYesNo(QStringLiteral("ERROR"), QStringLiteral("Download?"));
    dialogs.inputText(QStringLiteral("New Folder"), QStringLiteral("Name"), QString());
    dialogs.openFileName(QStringLiteral("Select"), QStringLiteral("All files (*.*)|*.*"),
                         startFolder());
    // Scripted dialogs are turned back on before any assertion can end the test early.
    dialogs.setScripted(true);
    // Each of the four calls must have produced exactly one visible requester.
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& [font, centre] : seen) {
        EXPECT_EQ(font, platform::dialogFont());
        EXPECT_NE(font, window().font());
        // Placed before it shows, when the dialog's own frame is not known yet.
        EXPECT_LE((centre - window().frameGeometry().center()).manhattanLength(), 6);
    }
}

// Tab walks the controls in reading order, into and out of both lists, and Shift+Tab walks the
// same steps back. The custom launch is hidden without a command and passed over.
TEST_F(MainWindowTest, TabAndShiftTabWalkTheControlsInVisualOrder) {
    start();
    dispatchPending();
    // The focus order expected when pressing Tab, starting from the image path field.
    const ControlId steps[] = {
        ControlId::ImagePathField,  ControlId::SelectImageButton, ControlId::PcPathCombo,
        ControlId::FilterField,     ControlId::PcExplorer,        ControlId::CopyToImageButton,
        ControlId::CopyToPcButton,  ControlId::ImageList,         ControlId::LogView,
        ControlId::NewFolderButton, ControlId::DeleteFilesButton, ControlId::LaunchButton,
        ControlId::ScreenSizeCombo, ControlId::SoundCombo,        ControlId::VsyncCombo,
        ControlId::JoystickCombo,   ControlId::HertzCombo,        ControlId::ConfigButton,
    };
    // The control a focused widget belongs to (an editable box focuses its own line edit).
    const auto focusedControl = [this]() -> QWidget* {
        // The loop climbs from the focused widget to the window's direct child, so that the line
        // edit inside an editable combo box counts as the box itself.
        for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget())
            if (w->parentWidget() == &window())
                return w;
        return nullptr;
    };
    // The window is activated first so that focus and key clicks reach its widgets.
    window().activateWindow();
    window().control(steps[0])->setFocus(Qt::TabFocusReason);
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The key goes to whichever widget has focus now, just as a real Tab press would.
        QTest::keyClick(focused, Qt::Key_Tab, modifiers);
    };
    for (std::size_t i = 0; i + 1 < std::size(steps); ++i) {
        ASSERT_EQ(focusedControl(), window().control(steps[i])) << "step " << i;
        press(Qt::NoModifier);
        EXPECT_EQ(focusedControl(), window().control(steps[i + 1])) << "Tab from step " << i;
    }
    // The backward walk starts at the last step, where the forward walk left the focus.
    for (std::size_t i = std::size(steps) - 1; i > 0; --i) {
        press(Qt::ShiftModifier);
        EXPECT_EQ(focusedControl(), window().control(steps[i - 1])) << "Shift+Tab from step " << i;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dialogs.h"
#include "platform/widgets/dialog_widgets.h"
#include "provision/choices.h"
#include "ui/choice_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

using namespace corvel;
using corvel::ChoiceDialog;

namespace {

// Builds choices from text and value pairs and marks the rows at the given positions disabled;
// each value is what that row starts with.
std::vector<ChoiceItem> rows(std::initializer_list<std::pair<const char*, int>> texts,
                             std::initializer_list<int> disabledRows = {}) {
    std::vector<ChoiceItem> list;
    for (const auto& [text, value] : texts)
        addChoice(list, QString::fromLatin1(text), value, 0, 0);
    for (int row : disabledRows)
        list[static_cast<std::size_t>(row)].disabled = 1;
    return list;
}

// Queues a scripted answer that drives the real, open dialog.
void script(std::function<void(ChoiceDialog&)> steps) {
    // The queued answer runs the steps on the dialog chooseFromList has opened, found through
    // ChoiceDialog::current(); steps is captured by value, so it outlives this call.
    platform::dialogs().queueAnswer({false, QString(), [steps] {
                                         steps(*ChoiceDialog::current());
                                         return 0;
                                     }});
}

// A real double-click: press and release, then the second press that Qt reports as a
// double-click.
void doubleClickRow(QListWidget* box, int row) {
    // The centre of the row's rectangle in viewport coordinates, where mouse events must go for
    // the view to hit that item.
    const QPoint at = box->visualItemRect(box->item(row)).center();
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, at);
}

void key(ChoiceDialog& dialog, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Keys go to the list view; the tests send Return, Escape and Ctrl+A this way.
    QTest::keyClick(dialog.listView(), k, mods);
}

std::vector<int> values(const std::vector<ChoiceItem>& list) {
    std::vector<int> out;
    for (const ChoiceItem& item : list)
        out.push_back(item.value);
    return out;
}

class ChoiceDialogTest : public ::testing::Test {
protected:
    // The record of shown dialogs is shared, so it is cleared before every test that counts it.
    void SetUp() override { platform::dialogs().clearShown(); }
    std::vector<ChoiceItem> m_four = rows({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}});
};

TEST_F(ChoiceDialogTest, DefaultSizeFollowsTextLengthAndLogOfRowCount) {
    // The width follows the label's length: this 26-character label gives 268.
    EXPECT_EQ(defaultChoiceWidth(QStringLiteral("Please pick an image size:")), 268);
    // Height grows with the logarithm of the row count: going from 1 to 2 rows adds 42, from 2 to
    // 4 adds 41, and from 4 to 10 adds 55.
    const std::pair<std::size_t, int> heights[] = {{1, 100}, {2, 142}, {4, 183}, {10, 238}};
    for (const auto& [count, height] : heights)
        EXPECT_EQ(defaultChoiceHeight(count), height) << count;
}

TEST_F(ChoiceDialogTest, ImageSizeDialogGeometry) {
    QRect dialogRect, ok, cancel, list, label;
    bool onTop = false;
    // The script only reads geometry and accepts nothing, so the call gives -2, the same result an
    // empty list gives.
    script([&](ChoiceDialog& d) {
        dialogRect = d.rect();
        ok = d.okButton()->geometry();
        cancel = d.cancelButton()->geometry();
        list = d.listView()->geometry();
        label = d.label()->geometry();
        onTop = d.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    EXPECT_EQ(chooseFromList(QStringLiteral("Download ZX Next distribution"),
                             QStringLiteral("Please pick an image size:"), m_four, 0x044, 1,
                             nullptr, 0, 0),
              -2);
    EXPECT_EQ(dialogRect.size(), QSize(268, 183));
    // The two 80-wide buttons and their 20-pixel gap take 180 pixels; centred in 268 that puts OK
    // at (268-180)/2 = 44 and Cancel at 144, and 183 less 10 below less 25 for the buttons gives y
    // 148.
    EXPECT_EQ(ok, QRect(44, 148, 80, 25));
    EXPECT_EQ(cancel, QRect(144, 148, 80, 25));
    // The list keeps a 5-pixel margin on each side, 268-10 = 258 wide, and ends at 138, 10 above
    // the buttons; the label fills the band from 5 to 25 above it.
    EXPECT_EQ(list, QRect(5, 25, 258, 113));
    EXPECT_EQ(label, QRect(0, 5, 268, 20));
    EXPECT_TRUE(onTop);
    ASSERT_EQ(platform::dialogs().shown().size(), 1u);
    EXPECT_EQ(platform::dialogs().shown()[0].title,
              QStringLiteral("Download ZX Next distribution"));
}

TEST_F(ChoiceDialogTest, EdgeButtonsAndExplicitSize) {
    QRect ok, cancel;
    bool onTop = true;
    script([&](ChoiceDialog& d) {
        ok = d.okButton()->geometry();
        cancel = d.cancelButton()->geometry();
        onTop = d.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    // With 0x020 and an explicit 300 by 200, the buttons sit at the edges instead: OK at the
    // 5-pixel margin, Cancel at 300-5-80 = 215, both at y 200-10-25 = 165; this dialog does not
    // stay on top.
    chooseFromList(QStringLiteral("t"), QStringLiteral("x"), m_four, 0x020, 0, nullptr, 300, 200);
    EXPECT_EQ(ok, QRect(5, 165, 80, 25));
    EXPECT_EQ(cancel, QRect(215, 165, 80, 25));
    EXPECT_FALSE(onTop);
}

TEST_F(ChoiceDialogTest, EmptyListCancelsWithoutADialog) {
    std::vector<ChoiceItem> none;
    // An empty list returns -2 at once and records no dialog.
    EXPECT_EQ(
        chooseFromList(QStringLiteral("t"), QStringLiteral("x"), none, 0x004, 0, nullptr, 0, 0),
        -2);
    EXPECT_TRUE(platform::dialogs().shown().empty());
}

// Multiple choice in each of the three list controls: a failed accept rewrites the values and
// keeps the dialog open, a close still cancels, Ctrl+A picks every row, disabled ones never count.
TEST_F(ChoiceDialogTest, MultipleChoiceAcrossListKinds) {
    // The three looks change only the list control; later tests read 0x100 as a list widget and
    // 0x200 as a tree widget.
    for (int look : {0x000, 0x100, 0x200}) {
        auto list = rows({{"a", 1}, {"b", 0}, {"c", 0}, {"d", 0}}, {0});
        bool stayedOpen = false;
        script([&](ChoiceDialog& d) {
            // Row 0 is disabled and nothing is chosen, so OK fails and the dialog stays open; the
            // starting values, row 0's 1 included, are rewritten to 0, and close then cancels with
            // -2.
            d.okButton()->click();
            stayedOpen = d.isVisible();
            d.close();
        });
        EXPECT_EQ(chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x004 | look, 0,
                                 nullptr, 0, 0),
                  -2)
            << look;
        EXPECT_TRUE(stayedOpen) << look;
        EXPECT_EQ(values(list), (std::vector<int>{0, 0, 0, 0})) << look;

        list = rows({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}}, {1});
        script([&](ChoiceDialog& d) {
            // Row 1 is disabled, so of the two rows chosen only row 3 counts: the result is 1, and
            // only row 3's value becomes 1.
            d.setChosen(1, true);
            d.setChosen(3, true);
            key(d, Qt::Key_Return);
        });
        EXPECT_EQ(chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x004 | look, 0,
                                 nullptr, 0, 0),
                  1)
            << look;
        EXPECT_EQ(values(list), (std::vector<int>{0, 0, 0, 1})) << look;

        script([&](ChoiceDialog& d) {
            // Ctrl+A chooses every enabled row of the same list, where row 1 is still disabled, so
            // three rows count and the values read 1, 0, 1, 1.
            key(d, Qt::Key_A, Qt::ControlModifier);
            d.okButton()->click();
        });
        EXPECT_EQ(chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x004 | look, 0,
                                 nullptr, 0, 0),
                  3)
            << look;
        EXPECT_EQ(values(list), (std::vector<int>{1, 0, 1, 1})) << look;
    }
}

TEST_F(ChoiceDialogTest, MultipleChoiceMayAcceptNothingWithFlag008) {
    // 0x00c adds 0x008 to multiple choice, so OK with nothing chosen is accepted and returns a
    // count of 0.
    script([](ChoiceDialog& d) { d.okButton()->click(); });
    EXPECT_EQ(
        chooseFromList(QStringLiteral("t"), QStringLiteral("x"), m_four, 0x00c, 0, nullptr, 0, 0),
        0);
}

TEST_F(ChoiceDialogTest, SingleChoiceReturnsPositionOrValue) {
    auto list = rows({{"a", 5}, {"b", -3}, {"c", 9}}, {2});
    // Single choice with flags 0: Return accepts the default row 1, and its position 1 comes back.
    script([](ChoiceDialog& d) { key(d, Qt::Key_Return); });
    EXPECT_EQ(chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0, 1, nullptr, 0, 0),
              1)
        << "the default row is selected at open";

    script([](ChoiceDialog& d) { d.okButton()->click(); });
    EXPECT_EQ(
        chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x001, 1, nullptr, 0, 0), -3)
        << "flag 0x001 returns the value, even one that looks like an error";

    bool stayedOpen = false;
    // Choosing disabled row 2 and pressing OK leaves the dialog open; in single choice Ctrl+A
    // chooses nothing else, Escape cancels, and the values stay as they were.
    script([&](ChoiceDialog& d) {
        d.setChosen(2, true);
        d.okButton()->click();
        stayedOpen = d.isVisible();
        key(d, Qt::Key_A, Qt::ControlModifier);
        EXPECT_FALSE(d.isChosen(0));
        key(d, Qt::Key_Escape);
    });
    EXPECT_EQ(
        chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x200, 0, nullptr, 0, 0),
        -2);
    EXPECT_TRUE(stayedOpen) << "a disabled row cannot be accepted";
    EXPECT_EQ(values(list), (std::vector<int>{5, -3, 9}));

    script([](ChoiceDialog& d) {
        // The double-click chooses the disabled row but does not accept it; the script then ends
        // without an accept, so the call gives -2.
        doubleClickRow(d.listWidget(), 2);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.isChosen(2)) << "a double-click on a disabled row does not accept";
    });
    EXPECT_EQ(
        chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x101, 1, nullptr, 0, 0),
        -2);
    // A double-click on enabled row 0 accepts at once, and with 0x001 the result is its value 5.
    script([](ChoiceDialog& d) { doubleClickRow(d.listWidget(), 0); });
    EXPECT_EQ(
        chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x101, 1, nullptr, 0, 0), 5);
}

TEST_F(ChoiceDialogTest, TreeWithHierarchyNestsRowsByLevelAndChecksMultipleChoice) {
    // With 0x010 the values 0, 1, 2, 0 nest the rows: a top row, its child, that child's own
    // child, then a second top row.
    auto list = rows({{"top", 0}, {"child", 1}, {"grandchild", 2}, {"second", 0}});
    int topLevel = -1;
    int children = -1;
    bool decorated = false;
    // Under 0x214 multiple choice shows as check boxes: a row starting at a nonzero value is
    // checked, one starting at 0 is not.
    script([&](ChoiceDialog& d) {
        QTreeWidget* tree = d.treeWidget();
        topLevel = tree->topLevelItemCount();
        children = tree->topLevelItem(0)->childCount();
        decorated = tree->rootIsDecorated();
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->childCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->checkState(0), Qt::Checked);
        EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
        d.okButton()->click();
    });
    // Accepting rewrites each value to 1 for a checked row and 0 otherwise, so the grandchild's 2
    // becomes 1 and the count of chosen rows is 2.
    EXPECT_EQ(
        chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x214, 0, nullptr, 0, 0), 2);
    EXPECT_EQ(topLevel, 2);
    EXPECT_EQ(children, 1);
    EXPECT_TRUE(decorated);
    EXPECT_EQ(values(list), (std::vector<int>{0, 1, 1, 0}));

    list = rows({{"top", 0}, {"child", 1}});
    script([&](ChoiceDialog& d) {
        topLevel = d.treeWidget()->topLevelItemCount();
        decorated = d.treeWidget()->rootIsDecorated();
    });
    chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x200, 0, nullptr, 0, 0);
    EXPECT_EQ(topLevel, 2) << "without 0x010 every row is at the top";
    EXPECT_FALSE(decorated);
}

// Rows are shown whole in every look: the dialog grows to its longest row (the image sizes' first
// row is longer than the default width allows), so nothing scrolls sideways. Only a row wider
// than the screen leaves the dialog at the screen's width, scrolling, with the row whole in its
// tooltip. The dialog uses the desktop's dialog font.
TEST_F(ChoiceDialogTest, RowsAreShownWholeUpToTheScreensWidth) {
    // sizeRow is wider than the default 268 yet fits on the screen; hugeRow, 400 W characters, is
    // expected here to be wider than the screen.
    const QString sizeRow = QStringLiteral("2GB (download size 17MB - recommended)");
    const QString hugeRow = QString(400, u'W');
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (int look : {0x000, 0x100, 0x200}) {
        for (const QString& longRow : {sizeRow, hugeRow}) {
            std::vector<ChoiceItem> list;
            for (const QString& text : {longRow, QStringLiteral("4GB (download size 19.2MB)")})
                addChoice(list, text, 0, 0, 0);
            QSize size;
            int scrollRange = -1;
            bool rowsWhole = false;
            QString longTip;
            QFont font;
            script([&](ChoiceDialog& d) {
                // Pending events are processed first so that the layout and scroll ranges are
                // settled before they are read.
                QApplication::processEvents();
                QAbstractItemView* view = d.listView();
                size = d.size();
                scrollRange = view->horizontalScrollBar()->maximum();
                const QModelIndex first = view->model()->index(0, 0);
                // A row counts as whole when its item rectangle is at least as wide as its text
                // and ends inside the viewport.
                rowsWhole = view->visualRect(first).width() >=
                                QFontMetrics(view->font()).horizontalAdvance(longRow) &&
                            view->visualRect(first).right() <= view->viewport()->width();
                if (d.treeWidget() != nullptr)
                    longTip = d.treeWidget()->topLevelItem(0)->toolTip(0);
                font = view->font();
            });
            chooseFromList(QStringLiteral("Download ZX Next distribution"),
                           QStringLiteral("Please pick an image size:"), list, look, 0, nullptr, 0,
                           0);
            // Names each case by look and row length; look 0x200 with the huge row, for example,
            // is "512 400".
            const std::string name = std::to_string(look) + " " + std::to_string(longRow.size());
            // Two rows give the default height 142, however wide the dialog grows.
            EXPECT_EQ(size.height(), 142) << name;
            EXPECT_EQ(font, platform::dialogFont()) << name;
            if (longRow == sizeRow) {
                EXPECT_GT(size.width(), 268) << name;
                EXPECT_EQ(scrollRange, 0) << name;
                EXPECT_TRUE(rowsWhole) << name;
            } else {
                EXPECT_EQ(size.width(), screenWidth) << name;
                EXPECT_GT(scrollRange, 0) << name;
                // The tooltip is read only when the dialog has a tree widget, so look 0x100 is
                // left out of this check.
                if (look != 0x100) {
                    EXPECT_EQ(longTip, longRow) << name;
                }
            }
        }
    }
}

// Return takes the highlighted row when none is chosen: the image sizes open in multiple choice
// with no row chosen and the highlight on the first.
TEST_F(ChoiceDialogTest, ReturnTakesTheHighlightedRow) {
    for (int look : {0x044, 0x144, 0x244}) {
        // Each look includes multiple choice with no row chosen at open, so Return takes the
        // highlighted first row: one row counts and its value becomes 1.
        auto list = rows({{"2GB", 0}, {"4GB", 0}, {"8GB", 0}});
        script([](ChoiceDialog& d) { key(d, Qt::Key_Return); });
        EXPECT_EQ(
            chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, look, 1, nullptr, 0, 0),
            1)
            << look;
        EXPECT_EQ(values(list), (std::vector<int>{1, 0, 0})) << look;
    }
    auto list = rows({{"2GB", 0}, {"4GB", 0}, {"8GB", 0}});
    script([](ChoiceDialog& d) {
        // With the highlight moved to row 2 and that row left unchosen, Return takes row 2: count
        // 1, values 0, 0, 1.
        d.listView()->setCurrentIndex(d.listView()->model()->index(2, 0));
        d.setChosen(2, false);
        key(d, Qt::Key_Return);
    });
    EXPECT_EQ(
        chooseFromList(QStringLiteral("t"), QStringLiteral("x"), list, 0x044, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(values(list), (std::vector<int>{0, 0, 1}));
}

TEST_F(ChoiceDialogTest, ParentTakesNoInputWhileOpen) {
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    bool parentEnabled = true;
    // Read while the dialog is open: the parent is disabled then, and enabled again once
    // chooseFromList returns.
    script([&](ChoiceDialog&) { parentEnabled = parent.isEnabled(); });
    chooseFromList(QStringLiteral("t"), QStringLiteral("x"), m_four, 0, 0, &parent, 0, 0);
    EXPECT_FALSE(parentEnabled);
    EXPECT_TRUE(parent.isEnabled());
}

} // namespace

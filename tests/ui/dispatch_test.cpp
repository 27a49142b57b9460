// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/app_fixture.h"
#include "ui/dispatch.h"
#include "ui/path_combo.h"
#include "ui/pc_explorer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

using namespace corvel;
using corvel::test::AppFixture;

namespace {

class DispatchTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        writeFile(QStringLiteral("demo/alpha.txt"), "a");
        writeFile(QStringLiteral("demo/Beta.bas"), "b");
        writeFile(QStringLiteral("demo/gamma.nex"), "c");
        QDir(startFolder()).mkpath(QStringLiteral("demo/Sub"));
        start();
        dispatchPending();
        m_state.window->setExplorerText(startFolder() + QStringLiteral("demo/"));
    }

    QStringList explorerNames() const {
        QStringList names;
        for (int i = 0; i < m_state.window->explorerEntryCount(); ++i)
            names << m_state.window->explorerEntryName(i);
        return names;
    }

    bool handle(const UiEvent& e) { return handleEvent(m_state, e); }

    void typeFilterAndPressEnter(const QString& text) {
        auto* field = static_cast<QLineEdit*>(window().control(ControlId::FilterField));
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        dispatchPending();
    }

    void focusFilter() {
        window().activateWindow();
        window().control(ControlId::FilterField)->setFocus();
        dispatchPending();
    }
};

} // namespace

TEST_F(DispatchTest, CloseStopsAndEveryOtherEventKeepsRunning) {
    UiEvent close;
    close.eventKind = UiEventKind::CloseRequested;
    EXPECT_FALSE(handle(close));
    UiEvent dropOnButton;
    dropOnButton.eventKind = UiEventKind::FilesDropped;
    dropOnButton.control = ControlId::LaunchButton;
    dropOnButton.droppedPaths = {startFolder() + QStringLiteral("demo/alpha.txt")};
    const UiEvent others[] = {menuEvent(302),
                              menuEvent(999),
                              UiEvent{},
                              controlEvent(ControlId::SoundCombo, ControlEventType::Change),
                              controlEvent(ControlId::ImagePathField, ControlEventType::Click),
                              dropOnButton};
    for (const UiEvent& e : others)
        EXPECT_TRUE(handle(e));
    EXPECT_TRUE(m_state.events.empty());
}

TEST_F(DispatchTest, ExplorerAndPathComboFollowEachOther) {
    const QString demo = startFolder() + QStringLiteral("demo/");
    EXPECT_TRUE(handle(controlEvent(ControlId::PcExplorer, ControlEventType::Click)));
    EXPECT_EQ(m_state.window->pathComboText(), demo);
}

namespace {

// The path box driven as a person does: a click into it, then keys through the window system,
// which hands them to the focused widget or to an open completion list.
class PathBoxTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        QDir(startFolder()).mkpath(QStringLiteral("demo/Second"));
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        handle(controlEvent(ControlId::PcExplorer, ControlEventType::Click));
    }

    PathCombo& combo() const { return *window().pathCombo(); }

    void clickIntoTheBox() {
        QTest::mouseClick(&combo(), Qt::LeftButton, {}, combo().rect().center());
        QApplication::processEvents();
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window().windowHandle(), k, modifiers);
    }

    void type(const QString& text) {
        key(Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(window().windowHandle(), c.toLatin1());
    }

    QStringList completions() const {
        QStringList names;
        const QCompleter* completer = combo().lineEdit()->completer();
        if (completer == nullptr || !completer->popup()->isVisible())
            return names;
        const QAbstractItemModel* model = completer->popup()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }

    QString shownText() const { return combo().lineEdit()->text(); }
};

} // namespace

TEST_F(PathBoxTest, EnterOnATypedFolderOpensItAndOnAMissingPathRestoresTheText) {
    const QString sub = startFolder() + QStringLiteral("demo/Sub/");
    clickIntoTheBox();
    ASSERT_TRUE(combo().isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == &combo());
    type(startFolder() + QStringLiteral("demo/Sub"));
    key(Qt::Key_Return);
    ASSERT_FALSE(m_state.events.empty());
    EXPECT_EQ(m_state.events.waitForEvent().eventType, ControlEventType::FolderChosen);
    handle(controlEvent(ControlId::PcPathCombo, ControlEventType::FolderChosen));
    EXPECT_EQ(m_state.window->explorerFolder(), sub);
    EXPECT_EQ(shownText(), sub);

    type(startFolder() + QStringLiteral("missing"));
    key(Qt::Key_Return);
    dispatchPending();
    EXPECT_TRUE(m_state.events.empty());
    EXPECT_EQ(shownText(), sub);
    EXPECT_EQ(m_state.window->explorerFolder(), sub);
}

TEST_F(PathBoxTest, TypingOffersTheFoldersThatExist) {
    clickIntoTheBox();
    type(startFolder() + QStringLiteral("demo/S"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QStringList offered = completions();
            offered.sort();
            return offered == QStringList{QStringLiteral("Second"), QStringLiteral("Sub")};
        },
        5000))
        << completions().join(u',').toStdString();
    key(Qt::Key_Escape);
}

// Typing the start of a volume and clicking elsewhere must not open that volume.
TEST_F(PathBoxTest, LeavingTheBoxNeverOpensWhatWasTyped) {
    const QString demo = startFolder() + QStringLiteral("demo/");
    ASSERT_GT(combo().count(), 0);
    const QString volume = combo().itemText(combo().count() - 1);
    for (const QString& typed :
         {volume.left(volume.size() - 1), volume, startFolder() + QStringLiteral("demo/Sub")}) {
        SCOPED_TRACE(typed.toStdString());
        clickIntoTheBox();
        type(typed);
        if (!completions().isEmpty())
            key(Qt::Key_Escape);
        QTest::mouseClick(window().control(ControlId::FilterField), Qt::LeftButton);
        dispatchPending();
        EXPECT_EQ(m_state.window->explorerFolder(), demo);
        EXPECT_EQ(shownText(), demo);
    }
}

TEST_F(DispatchTest, ExplorerListsParentFoldersThenFilesIgnoringCase) {
    EXPECT_EQ(explorerNames(),
              (QStringList{QStringLiteral(".."), QStringLiteral("Sub"), QStringLiteral("alpha.txt"),
                           QStringLiteral("Beta.bas"), QStringLiteral("gamma.nex")}));
    // A file pattern keeps the folders and lists only matching files.
    m_state.window->setExplorerText(startFolder() + QStringLiteral("demo/*.BAS;g?mma.*"));
    EXPECT_EQ(explorerNames(),
              (QStringList{QStringLiteral(".."), QStringLiteral("Sub"), QStringLiteral("Beta.bas"),
                           QStringLiteral("gamma.nex")}));
    EXPECT_EQ(m_state.window->explorerFolder(), startFolder() + QStringLiteral("demo/"));
}

TEST_F(DispatchTest, ExplorerFollowsItsFolderOnDisk) {
    writeFile(QStringLiteral("demo/delta.z80"), "d");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return explorerNames().contains(QStringLiteral("delta.z80")); }, 5000));
    QFile::remove(startFolder() + QStringLiteral("demo/alpha.txt"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !explorerNames().contains(QStringLiteral("alpha.txt")); }, 5000));
}

TEST_F(DispatchTest, HeaderClickSortsAndASecondClickReverses) {
    QHeaderView* header = window().pcExplorer()->horizontalHeader();
    const QPoint nameHeader(header->sectionPosition(PcExplorer::NameColumn) + 20,
                            header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
    EXPECT_EQ(explorerNames(),
              (QStringList{QStringLiteral(".."), QStringLiteral("Sub"), QStringLiteral("gamma.nex"),
                           QStringLiteral("Beta.bas"), QStringLiteral("alpha.txt")}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
    EXPECT_EQ(explorerNames().at(2), QStringLiteral("alpha.txt"));
}

TEST_F(DispatchTest, EnterInTheFilterFieldFiltersAndASecondFilterReplacesTheFirst) {
    focusFilter();
    typeFilterAndPressEnter(QStringLiteral("ALPHA"));
    EXPECT_EQ(explorerNames(), (QStringList{QStringLiteral(".."), QStringLiteral("Sub"),
                                            QStringLiteral("alpha.txt")}));
    typeFilterAndPressEnter(QStringLiteral("a"));
    EXPECT_EQ(explorerNames().size(), 5) << "every name holds an a";
    typeFilterAndPressEnter(QStringLiteral("nex"));
    EXPECT_EQ(explorerNames().last(), QStringLiteral("gamma.nex"));
    EXPECT_EQ(explorerNames().size(), 3);
    typeFilterAndPressEnter(QString());
    EXPECT_EQ(explorerNames().size(), 5);
}

TEST_F(DispatchTest, EnterDoesNothingOnceTheFilterFieldLostTheFocus) {
    focusFilter();
    window().control(ControlId::LaunchButton)->setFocus();
    dispatchPending();
    auto* field = static_cast<QLineEdit*>(window().control(ControlId::FilterField));
    field->setText(QStringLiteral("alpha"));
    QTest::keyClick(window().control(ControlId::LaunchButton), Qt::Key_Return);
    QApplication::processEvents();
    for (; !m_state.events.empty();)
        EXPECT_NE(m_state.events.waitForEvent().menuNumber, FilterEnterMenuNumber);
    EXPECT_EQ(explorerNames().size(), 5);
}

TEST_F(DispatchTest, DoubleClickOnAFolderOnlyOpensIt) {
    PcExplorer& explorer = *window().pcExplorer();
    const QRect subRow = explorer.visualRect(explorer.model()->index(1, 0));
    QTest::mouseDClick(explorer.viewport(), Qt::LeftButton, {}, subRow.center());
    ASSERT_FALSE(m_state.events.empty());
    dispatchPending();
    EXPECT_EQ(m_state.window->explorerFolder(), startFolder() + QStringLiteral("demo/Sub/"));
    EXPECT_EQ(m_state.window->pathComboText(), startFolder() + QStringLiteral("demo/Sub/"));
}

TEST_F(DispatchTest, ParentOfTheRootListsTheVolumesAndPickingOneOpensIt) {
    m_state.window->setExplorerText(QStringLiteral("/"));
    PcExplorer& explorer = *window().pcExplorer();
    explorer.setFocus();
    explorer.selectRow(0);
    ASSERT_EQ(m_state.window->explorerEntryName(0), QStringLiteral(".."));
    QTest::keyClick(&explorer, Qt::Key_Return); // Enter acts like a double-click
    dispatchPending();
    EXPECT_EQ(m_state.window->explorerFolder(), QString());
    EXPECT_TRUE(explorerNames().contains(QStringLiteral("/")));

    PathCombo& combo = *window().pathCombo();
    const int rootVolume = combo.findText(QStringLiteral("/"));
    ASSERT_GE(rootVolume, 0);
    Q_EMIT combo.activated(rootVolume);
    dispatchPending();
    EXPECT_EQ(m_state.window->explorerFolder(), QStringLiteral("/"));
}

// The explorer's keys: Backspace opens the parent folder and the path box follows; Delete never
// deletes a PC file.
TEST_F(DispatchTest, ExplorerBackspaceGoesUpAndDeleteDeletesNothing) {
    const QString demo = startFolder() + QStringLiteral("demo/");
    PcExplorer* explorer = window().pcExplorer();
    m_state.window->setExplorerText(demo + QStringLiteral("Sub/"));
    window().activateWindow();
    explorer->setFocus();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, explorer);
    QTest::keyClick(focused, Qt::Key_Backspace);
    dispatchPending();
    EXPECT_EQ(explorer->folder(), demo);
    EXPECT_EQ(m_state.window->pathComboText(), demo);

    explorer->selectRow(static_cast<int>(explorerNames().indexOf(QStringLiteral("alpha.txt"))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    dispatchPending();
    EXPECT_TRUE(QFile::exists(demo + QStringLiteral("alpha.txt")));
    EXPECT_TRUE(explorerNames().contains(QStringLiteral("alpha.txt")));
    EXPECT_EQ(explorer->folder(), demo);
}

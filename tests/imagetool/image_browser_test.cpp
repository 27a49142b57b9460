// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/startup.h"
#include "image_fixture.h"
#include "imagetool/image_browser.h"
#include "platform/dialogs.h"
#include "ui/image_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace corvel;

namespace {

// Helpers read the window as the user sees it: the title label, the row colours and real mouse
// clicks.
class ImageBrowser : public test::ImageFixture {
protected:
    QString title() const {
        // The cast assumes that the control is a QLabel.
        return static_cast<QLabel*>(window().control(ControlId::ImageTitleLabel))->text();
    }
    QColor rowColor(int row) const {
        // Colour of the Filename column's text, compared with the colours below.
        return window().imageList()->item(row, 1)->foreground().color();
    }
    // A real double-click on the row's Filename cell, through the list's own viewport.
    void doubleClickRow(int row) {
        ImageList* list = window().imageList();
        // The window must be shown for visualRect to give the cell's place; the single click first
        // makes the row selected, since a double-click with no selected row does nothing.
        window().show();
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        dispatchPending();
    }
    // Two levels of folders, so walking down and back up can be checked.
    void seedGames() {
        makeImageFolder(QStringLiteral("/GAMES"));
        makeImageFolder(QStringLiteral("/GAMES/ZX"));
        putText(QStringLiteral("/GAME.BAS"), "10 PRINT 1\n");
        putText(QStringLiteral("/README"), "hello");
        putText(QStringLiteral("/A rather long file name.txt"), "x");
        putText(QStringLiteral("/GAMES/Überspiel.nex"), "nex!");
        putText(QStringLiteral("/GAMES/ZX/deep.tap"), "tap");
    }
};

// Expected text colours of folder, file and up rows.
const QColor DirColor(8, 5, 166);
const QColor FileColor(18, 87, 31);
const QColor UpColor(166, 15, 43);

// `corvel IMAGE`: the image replaces the one the settings name, as if it had been picked, and
// is listed at its root when the window opens.
TEST_F(ImageBrowser, ImageFromTheCommandLineIsListedInsteadOfTheSettingsOne) {
    makeImage();
    seedGames();
    // The settings name another image; startUp given the command-line image must still pick the
    // test image.
    writeFile(QStringLiteral("zelt.cfg"), "hdffile=\"/somewhere/old.img\"\r\n");
    m_state.window.reset();
    startUp(m_state, imageFile());
    const QString quoted = u'"' + imageFile() + u'"';
    // Paths are stored and shown wrapped in double quotes.
    EXPECT_EQ(m_state.imagePath, quoted);
    EXPECT_EQ(m_state.imageDir, QString());
    EXPECT_EQ(window().imagePathText(), quoted);
    EXPECT_NE(rowOf(QStringLiteral("GAMES")), -1);
    EXPECT_NE(rowOf(QStringLiteral("GAME.BAS")), -1);
    EXPECT_EQ(logLines().last(), QStringLiteral("Selected Disk Image : ") + quoted);
}

} // namespace

TEST_F(ImageBrowser, RootListingShowsColouredRowsDirectoriesFirstOnEveryImageKind) {
    for (ImageKind kind : {ImageKind::Partitioned, ImageKind::BareFat16, ImageKind::BareFat32}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Removing the image lets makeImage build each kind anew.
        QFile::remove(imageFile());
        makeImage(kind);
        putText(QStringLiteral("/GAME.BAS"), "10 PRINT 1\n");
        makeImageFolder(QStringLiteral("/GAMES"));
        putText(QStringLiteral("/README"), "hello");
        putText(QStringLiteral("/A rather long file name.txt"), "x");
        refreshImageListing(m_state);
        // Rows read as name|type|size: "10 PRINT 1\n" is 11 bytes, README has no extension and so
        // an empty type, and a folder has type DIR and no size.
        QStringList expected{QStringLiteral("GAMES|DIR|"), QStringLiteral("GAME.BAS|bas|11"),
                             QStringLiteral("README||5"),
                             QStringLiteral("A rather long file name.txt|txt|1")};
        QStringList shown = rows();
        // The tool prints entries in directory order; only the directory-first rule is fixed.
        EXPECT_EQ(shown.first(), expected.first());
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(rowColor(0), DirColor);
        EXPECT_EQ(rowColor(1), FileColor);
        // At the root the title ends after the colon, since imageDir is empty.
        EXPECT_EQ(title(), QStringLiteral("Disk Image Explorer : "));
    }
}

TEST_F(ImageBrowser, DoubleClicksWalkDownAndBackUpToTheRoot) {
    makeImage();
    seedGames();
    refreshImageListing(m_state);
    doubleClickRow(rowOf(QStringLiteral("GAMES")));
    EXPECT_EQ(m_state.imageDir, QStringLiteral("/GAMES"));
    // The up row comes first in the folder listing, ahead of the folders.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("[Up Directory] ..||"), QStringLiteral("ZX|DIR|"),
                                   QStringLiteral("Überspiel.nex|nex|4")}));
    EXPECT_EQ(rowColor(0), UpColor);
    EXPECT_EQ(rowColor(1), DirColor);
    EXPECT_EQ(title(), QStringLiteral("Disk Image Explorer : /GAMES"));

    doubleClickRow(rowOf(QStringLiteral("ZX")));
    EXPECT_EQ(m_state.imageDir, QStringLiteral("/GAMES/ZX"));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("[Up Directory] ..||"),
                                   QStringLiteral("deep.tap|tap|3")}));
    doubleClickRow(rowOf(QStringLiteral("deep.tap")));
    EXPECT_EQ(m_state.imageDir, QStringLiteral("/GAMES/ZX")) << "a file row does nothing";

    // Two up rows lead from /GAMES/ZX back to the root, which has no up row.
    doubleClickRow(0);
    doubleClickRow(0);
    EXPECT_EQ(m_state.imageDir, QString());
    EXPECT_EQ(rowOf(QStringLiteral("[Up Directory] ..")), -1);
    EXPECT_EQ(title(), QStringLiteral("Disk Image Explorer : "));

    window().imageList()->clearSelection();
    // Posting the event directly skips the click, so nothing is selected when it is handled.
    m_state.events.post(controlEvent(ControlId::ImageList, ControlEventType::DoubleClick));
    dispatchPending();
    EXPECT_EQ(m_state.imageDir, QString()) << "no selected row: nothing happens";
}

TEST_F(ImageBrowser, AFailedListingStopsAtTheErrorLine) {
    // 4096 bytes of 'z' are no image, so the tool fails; the listing shows no rows and keeps no
    // entries.
    writeFile(QStringLiteral("img/test.img"), QByteArray(4096, 'z'));
    m_state.imagePath = u'"' + imageFile() + u'"';
    refreshImageListing(m_state);
    EXPECT_EQ(window().imageRowCount(), 0);
    ASSERT_FALSE(newLogLines().isEmpty());
    EXPECT_TRUE(newLogLines().last().startsWith(QStringLiteral("ERROR loading file - Error")))
        << newLogLines().last().toStdString();
    EXPECT_TRUE(m_state.entries.empty());

    makeImage();
    // A folder that does not exist still gives the up row and the title, so the user can go back.
    m_state.imageDir = QStringLiteral("/NOPE");
    refreshImageListing(m_state);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("[Up Directory] ..||")});
    EXPECT_TRUE(newLogLines().last().startsWith(QStringLiteral("ERROR loading file - Error")));
    EXPECT_EQ(title(), QStringLiteral("Disk Image Explorer : /NOPE"));
}

TEST_F(ImageBrowser, SortKeepsOutputOrderAndOnlyAnExactErrorInASizeStops) {
    // A stand-in tool prints files before directories and near-miss error texts.
    m_state.imagePath = QStringLiteral("\"any.img\"");
    // The script prints lines of size, tab and name, with [DIR] in place of a size for folders.
    m_state.hdfmonkeyExe =
        writeScript(QStringLiteral("fake-ls.sh"),
                    "printf '1\\tB.TXT\\n[DIR]\\tZED\\nerror\\tlower\\n[DIR]\\tError\\n2\\tA\\n"
                    "x Error y\\tSTOP\\n3\\tAFTER\\n[DIR]\\tLAST\\n'\n");
    refreshImageListing(m_state);
    // Folders come first in output order, ZED, Error, LAST, even though LAST follows the error
    // line; files stop at that line, so AFTER is missing, while a size of "error" is shown as it
    // stands.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("ZED|DIR|"), QStringLiteral("Error|DIR|"),
                                   QStringLiteral("LAST|DIR|"), QStringLiteral("B.TXT|txt|1"),
                                   QStringLiteral("lower||error"), QStringLiteral("A||2")}));
    // Only the size field "x Error y" ends the listing; its text follows the error prefix in the
    // log.
    EXPECT_EQ(newLogLines().last(), QStringLiteral("ERROR loading file - x Error y"));
    // After the error no entries are kept, though the rows read before it stay shown.
    EXPECT_TRUE(m_state.entries.empty());
}

TEST_F(ImageBrowser, MissingToolLeavesOnlyTheUpRowAndStillSetsTheTitle) {
    // A path where no executable exists.
    m_state.hdfmonkeyExe = startFolder() + QStringLiteral("nothing/here");
    m_state.imagePath = QStringLiteral("\"any.img\"");
    m_state.imageDir = QStringLiteral("/X");
    const int logged = static_cast<int>(newLogLines().size());
    refreshImageListing(m_state);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("[Up Directory] ..||")});
    EXPECT_EQ(rowColor(0), UpColor);
    EXPECT_EQ(title(), QStringLiteral("Disk Image Explorer : /X"));
    // Nothing is logged when the tool cannot be started.
    EXPECT_EQ(newLogLines().size(), logged);
}

TEST_F(ImageBrowser, SelectingAnImageResetsToItsRootAndCancelKeepsTheOldOne) {
    makeImage();
    seedGames();
    m_state.imagePath = QStringLiteral("\"/somewhere/old.img\"");
    m_state.imageDir = QStringLiteral("/GAMES");
    platform::dialogs().clearShown();
    // The answer's second field is the picked file.
    platform::dialogs().queueAnswer({false, imageFile(), {}});
    QTest::mouseClick(static_cast<QPushButton*>(window().control(ControlId::SelectImageButton)),
                      Qt::LeftButton);
    dispatchPending();
    ASSERT_EQ(platform::dialogs().shown().size(), 1u);
    EXPECT_EQ(platform::dialogs().shown()[0].title, QStringLiteral("Select Disk Image File"));
    // The dialog opens in the old image's folder, taken from the quoted path.
    EXPECT_EQ(platform::dialogs().shown()[0].text, QStringLiteral("/somewhere/"));
    const QString quoted = u'"' + imageFile() + u'"';
    EXPECT_EQ(m_state.imagePath, quoted);
    // A newly picked image starts at its root, whatever folder was open before.
    EXPECT_EQ(m_state.imageDir, QString());
    EXPECT_EQ(window().imagePathText(), quoted);
    EXPECT_NE(rowOf(QStringLiteral("GAMES")), -1);
    EXPECT_EQ(newLogLines().last(), QStringLiteral("Selected Disk Image : ") + quoted);

    // Cancelled: nothing changes, but the listing is read again (the image changed meanwhile).
    m_state.imageDir = QStringLiteral("/GAMES");
    putText(QStringLiteral("/GAMES/NEW.BAS"), "n");
    // No answer is queued, so this dialog is cancelled.
    QTest::mouseClick(static_cast<QPushButton*>(window().control(ControlId::SelectImageButton)),
                      Qt::LeftButton);
    dispatchPending();
    EXPECT_EQ(m_state.imagePath, quoted);
    EXPECT_EQ(m_state.imageDir, QStringLiteral("/GAMES"));
    // NEW.BAS shows, so the listing was read again after the cancel.
    EXPECT_NE(rowOf(QStringLiteral("NEW.BAS")), -1);
    EXPECT_EQ(newLogLines().last(), QStringLiteral("Selected Disk Image : ") + quoted);
}

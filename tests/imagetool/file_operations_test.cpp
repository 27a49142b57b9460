// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_fixture.h"
#include "imagetool/file_operations.h"
#include "imagetool/image_browser.h"
#include "platform/dialogs.h"
#include "ui/image_list.h"
#include "ui/pc_explorer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

using namespace corvel;

namespace {

// Each test starts from an image whose root holds the folder GAMES and two files, with one
// non-ASCII file inside GAMES, and from a PC-side folder pc/ that starts empty.
class FileOperations : public test::ImageFixture {
protected:
    // The image is filled before the listing is read, so the list shows all three root entries;
    // the explorer is pointed at the PC folder last, once that folder exists.
    void SetUp() override {
        ImageFixture::SetUp();
        makeImage();
        makeImageFolder(QStringLiteral("/GAMES"));
        putText(QStringLiteral("/GAME.BAS"), "10 PRINT 1\n");
        putText(QStringLiteral("/Long name with blanks.txt"), "long");
        putText(QStringLiteral("/GAMES/Überspiel.nex"), "nex!");
        refreshImageListing(m_state);
        // Ends with a slash, so names are appended directly, as pcBytes and the log comparisons
        // do.
        m_pcFolder = startFolder() + QStringLiteral("pc/");
        QDir().mkpath(m_pcFolder);
        window().setExplorerText(m_pcFolder);
    }
    // Posts the numbered menu event and dispatches it at once, so its effects can be checked on
    // the very next line.
    void menu(int number) {
        m_state.events.post(menuEvent(number));
        dispatchPending();
    }
    // A name with a slash, such as "folder/inner.txt", lands in a subfolder of the PC folder.
    QString pcFile(const QString& name, const QByteArray& bytes) {
        return writeFile(QStringLiteral("pc/") + name, bytes);
    }
    QByteArray pcBytes(const QString& name) const {
        QFile file(m_pcFolder + name);
        // The "<missing>" text makes an absent file compare unequal to any expected content,
        // including an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Points TEMP at a fresh folder and the desktop opener at a stand-in that records its
    // arguments; the record is written beside its place and renamed, so it is never read half
    // written. Returns the temporary folder.
    QString useRecordingOpener() {
        const QString temp = startFolder() + QStringLiteral("temp");
        QDir().mkpath(temp);
        // The script writes each argument on its own line into its own path plus ".tmp", then
        // renames that file onto the record path.
        const QString opener = writeScript(QStringLiteral("opener.sh"),
                                           "printf '%s\\n' \"$@\" > \"$0.tmp\"; mv \"$0.tmp\" \"" +
                                               openerRecord().toUtf8() + "\"\n");
        // Both variables are process-wide; every test that calls this unsets them again before it
        // ends, so later tests do not inherit them.
        qputenv("TEMP", temp.toUtf8());
        qputenv("CORVEL_OPENER", opener.toUtf8());
        return temp;
    }
    // Lies outside the temporary folder, so the record never counts as a copied file there.
    QString openerRecord() const { return startFolder() + QStringLiteral("opened"); }

    // Clearing the shown list first makes shown()[0] the dialog of the next action; the queued
    // answer's first field is the yes or no.
    void answerYesNo(bool yes) {
        platform::dialogs().clearShown();
        platform::dialogs().queueAnswer({yes, {}, {}});
    }

    QString m_pcFolder;
};

} // namespace

TEST_F(FileOperations, DeleteAsksFirstAndRemovesEverySelectedRowAfterYes) {
    selectRows({rowOf(QStringLiteral("GAME.BAS"))});
    // A No answer still shows exactly one dialog, named after the single selected file, but
    // deletes nothing: the root keeps its three entries.
    answerYesNo(false);
    click(ControlId::DeleteFilesButton);
    ASSERT_EQ(platform::dialogs().shown().size(), 1u);
    EXPECT_EQ(platform::dialogs().shown()[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(platform::dialogs().shown()[0].text, QStringLiteral("Really delete GAME.BAS?"));
    EXPECT_EQ(imageListing().size(), 3) << "No sends nothing";

    // A folder with contents, a long name and a file, through the context menu's entry.
    selectRows({rowOf(QStringLiteral("GAMES")), rowOf(QStringLiteral("GAME.BAS")),
                rowOf(QStringLiteral("Long name with blanks.txt"))});
    answerYesNo(true);
    // Lines logged so far are counted, so mid(logged) keeps only the lines of this deletion.
    const int logged = static_cast<int>(newLogLines().size());
    menu(303);
    // With three rows selected, the question no longer names a file.
    EXPECT_EQ(platform::dialogs().shown()[0].text, QStringLiteral("Delete multiple files?"));
    QStringList deleting = newLogLines().mid(logged);
    // Sorted because the test does not fix the order in which the rows are deleted.
    deleting.sort();
    EXPECT_EQ(deleting,
              (QStringList{QStringLiteral("Deleting /GAME.BAS"), QStringLiteral("Deleting /GAMES"),
                           QStringLiteral("Deleting /Long name with blanks.txt")}));
    // The listing is empty, so GAMES went together with the file inside it.
    EXPECT_EQ(imageListing(), QStringList());
    EXPECT_EQ(window().imageRowCount(), 0);

    platform::dialogs().clearShown();
    // Every row is gone, so nothing is selected when the button is clicked.
    click(ControlId::DeleteFilesButton);
    EXPECT_TRUE(platform::dialogs().shown().empty()) << "nothing selected: nothing asked";
}

TEST_F(FileOperations, DeleteInsideAFolderUsesItsPath) {
    // Changing imageDir and reading the listing again enters the folder without a click.
    m_state.imageDir = QStringLiteral("/GAMES");
    refreshImageListing(m_state);
    selectRows({rowOf(QStringLiteral("Überspiel.nex"))});
    answerYesNo(true);
    click(ControlId::DeleteFilesButton);
    // Inside a folder, the deleted entry is named by its full image path.
    EXPECT_EQ(newLogLines().last(), QStringLiteral("Deleting /GAMES/Überspiel.nex"));
    EXPECT_EQ(imageListing(QStringLiteral("/GAMES")), QStringList());
    // Rows read as name|type|size; the up row has neither type nor size and is all that remains.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("[Up Directory] ..||")});
}

TEST_F(FileOperations, CopyToImageSendsEverySelectedItem) {
    pcFile(QStringLiteral("prog.bas"), "10 REM\n");
    pcFile(QStringLiteral("a much longer name.nex"), "NEX");
    pcFile(QStringLiteral("Ärger.txt"), "umlaut");
    pcFile(QStringLiteral("folder/inner.txt"), "inner");
    window().setExplorerText(m_pcFolder);
    m_state.imageDir = QStringLiteral("/GAMES");
    refreshImageListing(m_state);
    // ".." is selected with the rest; the log lines and the count below show that it is not sent.
    selectExplorerEntries({QStringLiteral("prog.bas"), QStringLiteral("a much longer name.nex"),
                           QStringLiteral("Ärger.txt"), QStringLiteral("folder"),
                           QStringLiteral("..")});
    const int logged = static_cast<int>(newLogLines().size());
    click(ControlId::CopyToImageButton);

    QStringList lines = newLogLines().mid(logged);
    lines.sort();
    // Each sent item gives one line "Copying NAME to DESTINATION", where the destination is the
    // current image folder plus the name.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Copying a much longer name.nex to /GAMES/a much "
                                                 "longer name.nex"),
                                  QStringLiteral("Copying folder to /GAMES/folder"),
                                  QStringLiteral("Copying prog.bas to /GAMES/prog.bas"),
                                  QStringLiteral("Copying Ärger.txt to /GAMES/Ärger.txt")}));
    EXPECT_EQ(imageFileBytes(QStringLiteral("/GAMES/a much longer name.nex")), "NEX");
    EXPECT_EQ(imageFileBytes(QStringLiteral("/GAMES/Ärger.txt")), "umlaut");
    // The folder's contents went with it.
    EXPECT_EQ(imageFileBytes(QStringLiteral("/GAMES/folder/inner.txt")), "inner");
    // 5 = the Überspiel.nex already in /GAMES plus the four items sent.
    EXPECT_EQ(imageListing(QStringLiteral("/GAMES")).size(), 5) << "the parent entry is not sent";
    EXPECT_NE(rowOf(QStringLiteral("prog.bas")), -1) << "the list shows what arrived";
}

TEST_F(FileOperations, CopyToImageAtTheRootUsesTheBareName) {
    pcFile(QStringLiteral("top.bas"), "T");
    window().setExplorerText(m_pcFolder);
    selectExplorerEntries({QStringLiteral("top.bas")});
    click(ControlId::CopyToImageButton);
    // At the root imageDir is empty, so the destination in the line is the bare name, yet the file
    // lands at /top.bas.
    EXPECT_EQ(newLogLines().last(), QStringLiteral("Copying top.bas to top.bas"));
    EXPECT_EQ(imageFileBytes(QStringLiteral("/top.bas")), "T");
    EXPECT_NE(rowOf(QStringLiteral("top.bas")), -1);
}

TEST_F(FileOperations, CopyToPcCopiesEverySelectedRowWithALineEach) {
    selectRows(
        {rowOf(QStringLiteral("Long name with blanks.txt")), rowOf(QStringLiteral("GAME.BAS"))});
    click(ControlId::CopyToPcButton);
    const QStringList lines = newLogLines();
    for (const QString& name :
         {QStringLiteral("Long name with blanks.txt"), QStringLiteral("GAME.BAS")}) {
        // Counting exact lines, rather than just finding one, catches a file copied twice.
        EXPECT_EQ(
            lines.count(QStringLiteral("Copying ") + name + QStringLiteral(" to ") + m_pcFolder), 1)
            << lines.join(u'\n').toStdString();
        EXPECT_EQ(pcBytes(name), imageFileBytes(u'/' + name));
    }

    // Inside a folder, a non-ASCII name beside the up row, which names no entry and is passed
    // over; with no row selected nothing is logged or sent.
    m_state.imageDir = QStringLiteral("/GAMES");
    refreshImageListing(m_state);
    // Row 0 of a folder listing is the up row.
    selectRows({0, rowOf(QStringLiteral("Überspiel.nex"))});
    const qsizetype before = newLogLines().size();
    click(ControlId::CopyToPcButton);
    // Only one line more: the up row produces none.
    EXPECT_EQ(newLogLines().size(), before + 1);
    EXPECT_EQ(newLogLines().last(),
              QStringLiteral("Copying /GAMES/Überspiel.nex to ") + m_pcFolder);
    EXPECT_EQ(pcBytes(QStringLiteral("Überspiel.nex")), "nex!");
    window().imageList()->clearSelection();
    const int logged = static_cast<int>(newLogLines().size());
    click(ControlId::CopyToPcButton);
    EXPECT_EQ(newLogLines().size(), logged);
}

TEST_F(FileOperations, NewFolderUsesTheCleanedNameAndNothingForAnEmptyOne) {
    platform::dialogs().clearShown();
    // The answer's second field is the typed name.
    platform::dialogs().queueAnswer({false, QStringLiteral("my game.bas"), {}});
    click(ControlId::NewFolderButton);
    ASSERT_EQ(platform::dialogs().shown().size(), 1u);
    EXPECT_EQ(platform::dialogs().shown()[0].title, QStringLiteral("Create new folder"));
    // The expected name shows the cleaning: the blank became an underscore and the dot was
    // dropped, so "my game.bas" becomes "my_gamebas".
    EXPECT_EQ(newLogLines().last(), QStringLiteral("Creating /my_gamebas"));
    // GAMES stays the first row after the new folder appears.
    EXPECT_EQ(rows().first(), QStringLiteral("GAMES|DIR|"));
    // Column 2 holds the type, which is "DIR" for a folder.
    EXPECT_EQ(window().imageCell(rowOf(QStringLiteral("my_gamebas")), 2), QStringLiteral("DIR"));

    const QStringList before = imageListing();
    const int logged = static_cast<int>(newLogLines().size());
    // This name cleans down to nothing, so no folder is made; the second click finds no queued
    // answer.
    platform::dialogs().queueAnswer({false, QStringLiteral("..??*"), {}});
    click(ControlId::NewFolderButton);
    click(ControlId::NewFolderButton); // cancelled
    EXPECT_EQ(newLogLines().size(), logged);
    EXPECT_EQ(imageListing(), before);
}

TEST_F(FileOperations, ViewCopiesTheFileToTheTemporaryFolderAndOpensItThere) {
    const QString temp = useRecordingOpener();
    const QString record = openerRecord();
    // Viewing a folder copies nothing into the temporary folder.
    selectRows({rowOf(QStringLiteral("GAMES"))});
    menu(300);
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("/GAMES")));
    // With no row selected, viewing does nothing; the file count at the end checks both cases.
    window().imageList()->clearSelection();
    menu(300);
    selectRows({rowOf(QStringLiteral("Long name with blanks.txt"))});
    menu(301);
    QFile copied(temp + QStringLiteral("/Long name with blanks.txt"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "long");
    // The opener runs on its own, so the test polls for its record: up to 100 waits of 50 ms, five
    // seconds in all.
    for (int i = 0; i < 100 && !QFile::exists(record); ++i)
        QTest::qWait(50);
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the copy is handed to the opener";
    // The opener got one argument, the absolute path of the copy.
    EXPECT_EQ(QString::fromUtf8(opened.readAll()).trimmed(),
              QFileInfo(temp + QStringLiteral("/Long name with blanks.txt")).absoluteFilePath());
    EXPECT_EQ(QDir(temp).entryList(QDir::Files).size(), 1) << "a directory or no row: nothing";
    qunsetenv("CORVEL_OPENER");
    qunsetenv("TEMP");

    // Without TEMP the copy goes to the system's temporary folder, never to the file system's
    // root.
    const QString systemTemp = startFolder() + QStringLiteral("systemp");
    QDir().mkpath(systemTemp);
    // Saved so it can be restored afterwards; an empty previous value is restored as unset.
    const QByteArray previousTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", systemTemp.toUtf8());
    // "true" accepts any arguments and does nothing, so no record is needed here.
    qputenv("CORVEL_OPENER", QByteArrayLiteral("true"));
    menu(301);
    EXPECT_TRUE(QFile::exists(systemTemp + QStringLiteral("/Long name with blanks.txt")));
    qunsetenv("CORVEL_OPENER");
    if (previousTmpDir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTmpDir);
}

// A name from inside an image is never handed to a command interpreter. When its copy fails the
// line says why and nothing is opened: an older file of that name may still lie in the folder.
TEST_F(FileOperations, ViewNeverRunsAnEntryNameAsACommandNorOpensAFailedCopy) {
    // The name holds a command substitution and a semicolon; run by a shell, it would create files
    // named pwned and pwned2.txt.
    const QString hostile = QStringLiteral("x$(touch pwned);touch pwned2.txt");
    putText(u'/' + hostile, "boom");
    refreshImageListing(m_state);
    const int row = rowOf(hostile);
    ASSERT_GE(row, 0);
    const QString temp = useRecordingOpener();
    const QString record = openerRecord();
    selectRows({row});
    menu(301);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 5000));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    // The whole name arrived as one argument, unchanged.
    EXPECT_EQ(QString::fromUtf8(opened.readAll()).trimmed(), temp + u'/' + hostile);
    opened.close();
    // No pwned file may appear in the temporary folder, the start folder or the working folder.
    for (const QString& folder : {temp, startFolder(), QDir::currentPath()})
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("pwned*")}).isEmpty())
            << folder.toStdString();

    // The record is removed and the entry deleted from the image, so the next view's copy fails.
    QFile::remove(record);
    tool({QStringLiteral("rm"), imageFile(), u'/' + hostile});
    menu(301);
    EXPECT_TRUE(newLogLines().last().startsWith(QStringLiteral("Viewing /") + hostile +
                                                QStringLiteral(" failed: ")))
        << newLogLines().last().toStdString();
    // The wait gives an opener that was started anyway time to write its record before its absence
    // is checked.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(record));
    qunsetenv("CORVEL_OPENER");
    qunsetenv("TEMP");
}

// "|" is an ordinary character of a Linux folder name: copies go from and into that folder, not
// its parent, which holds a file of the same name.
TEST_F(FileOperations, AFolderNamedWithABarIsItsOwnFolder) {
    // The parent and the bar folder each hold an f.txt with different contents, so the bytes show
    // which folder was used.
    pcFile(QStringLiteral("f.txt"), "parent");
    pcFile(QStringLiteral("a|b/f.txt"), "inside");
    const QString barFolder = m_pcFolder + QStringLiteral("a|b/");
    window().setExplorerText(barFolder);
    selectExplorerEntries({QStringLiteral("f.txt")});
    click(ControlId::CopyToImageButton);
    EXPECT_EQ(imageFileBytes(QStringLiteral("/f.txt")), "inside");

    // The explorer still shows the bar folder, so that folder is the destination.
    refreshImageListing(m_state);
    selectRows({rowOf(QStringLiteral("GAME.BAS"))});
    click(ControlId::CopyToPcButton);
    EXPECT_TRUE(QFile::exists(barFolder + QStringLiteral("GAME.BAS")));
    EXPECT_FALSE(QFile::exists(m_pcFolder + QStringLiteral("GAME.BAS")));

    tool({QStringLiteral("rm"), imageFile(), QStringLiteral("/f.txt")});
    // Dropped files take the same path, so the bar folder's f.txt arrives again after the copy in
    // the image was removed.
    putDroppedFiles(m_state, {barFolder + QStringLiteral("f.txt")});
    EXPECT_EQ(imageFileBytes(QStringLiteral("/f.txt")), "inside");
}

// The image list's keys, pressed where the keyboard focus is: Enter enters a folder and views a
// file, Backspace goes up (and stays at the root), F5 shows what changed outside, Delete asks
// and deletes, F2 does nothing while the tool cannot rename.
TEST_F(FileOperations, KeysOfTheFocusedImageList) {
    // Enter on a file views it, which needs the recording opener and TEMP; both are unset once
    // that view is checked.
    const QString temp = useRecordingOpener();
    ImageList* list = window().imageList();
    window().activateWindow();
    list->setFocus();
    // Checks that the list still has focus, then sends the key to it anyway and dispatches the
    // events the key posts.
    const auto press = [this, list](Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused, list);
        QTest::keyClick(focused != nullptr ? focused : list, key);
        dispatchPending();
    };
    const auto focusRow = [this, list](const QString& name) {
        // Column 1 is the Filename column; the cell made current there is the one the keys act on.
        list->setCurrentCell(rowOf(name), 1);
    };

    focusRow(QStringLiteral("GAMES"));
    press(Qt::Key_Return);
    EXPECT_EQ(m_state.imageDir, QStringLiteral("/GAMES"));
    EXPECT_NE(rowOf(QStringLiteral("Überspiel.nex")), -1);
    press(Qt::Key_Backspace);
    // The second Backspace runs at the root and leaves imageDir empty.
    press(Qt::Key_Backspace);
    EXPECT_EQ(m_state.imageDir, QString());
    EXPECT_NE(rowOf(QStringLiteral("GAMES")), -1);

    focusRow(QStringLiteral("GAME.BAS"));
    // Key_Enter, the keypad key, views a file just as Return entered a folder above.
    press(Qt::Key_Enter);
    EXPECT_TRUE(QFile::exists(temp + QStringLiteral("/GAME.BAS")));
    qunsetenv("CORVEL_OPENER");
    qunsetenv("TEMP");

    putText(QStringLiteral("/OUTSIDE.TXT"), "new");
    // Written through the tool, the new file is not listed until F5 reads the image again.
    EXPECT_EQ(rowOf(QStringLiteral("OUTSIDE.TXT")), -1);
    press(Qt::Key_F5);
    ASSERT_NE(rowOf(QStringLiteral("OUTSIDE.TXT")), -1);

    const QStringList before = rows();
    platform::dialogs().clearShown();
    press(Qt::Key_F2);
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(platform::dialogs().shown().empty());

    focusRow(QStringLiteral("OUTSIDE.TXT"));
    answerYesNo(true);
    // One file is selected, so the question names it; the yes answer removes both the row and the
    // image entry.
    press(Qt::Key_Delete);
    ASSERT_EQ(platform::dialogs().shown().size(), 1u);
    EXPECT_EQ(platform::dialogs().shown()[0].text, QStringLiteral("Really delete OUTSIDE.TXT?"));
    EXPECT_EQ(rowOf(QStringLiteral("OUTSIDE.TXT")), -1);
    EXPECT_FALSE(imageListing().join(u'\n').contains(QStringLiteral("OUTSIDE.TXT")));
}

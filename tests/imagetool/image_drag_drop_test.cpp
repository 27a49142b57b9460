// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_fixture.h"
#include "imagetool/file_operations.h"
#include "imagetool/image_browser.h"
#include "ui/image_list.h"
#include "ui/image_rows_mime.h"
#include "ui/pc_explorer.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMimeData>
#include <QUrl>

using namespace corvel;

namespace {

// Fixture for drag and drop between the image list and the PC explorer. It uses a bare FAT32 image
// with a folder /GAMES, a BASIC file and a long name with blanks at the root. It also sets up an
// empty pc/ folder under the start folder and shows it in the explorer.
class DragAndDrop : public test::ImageFixture {
protected:
    void SetUp() override {
        // The base set-up has to start the application first, so the image and the explorer are
        // prepared against a running window.
        ImageFixture::SetUp();
        makeImage(ImageKind::BareFat32);
        makeImageFolder(QStringLiteral("/GAMES"));
        putText(QStringLiteral("/GAME.BAS"), "10 PRINT 1\n");
        putText(QStringLiteral("/Long name with blanks.txt"), "long");
        // The image is seeded through the tool behind the window's back, so the listing is
        // refreshed here; without this, rows() and rowOf() would see no entries.
        refreshImageListing(m_state);
        m_pcFolder = startFolder() + QStringLiteral("pc/");
        QDir().mkpath(m_pcFolder);
        // The folder is made before the explorer is pointed at it, so the explorer shows an
        // existing, empty folder.
        window().setExplorerText(m_pcFolder);
    }
    // Posts the same FilesDropped event a real drop would, bypassing Qt's drag machinery, and then
    // runs the pending handlers so the copies are done when it returns.
    void drop(ControlId on, const QStringList& paths) {
        UiEvent event;
        event.eventKind = UiEventKind::FilesDropped;
        event.control = on;
        event.droppedPaths = paths;
        m_state.events.post(event);
        dispatchPending();
    }
    // The mime data of the drag a drag start on the given list begins (the offscreen platform
    // ends the drag at once; its object stays with the window until deleted).
    const QMimeData* dragData(ControlId list, bool* started) {
        // A QDrag left from an earlier call would still be a child of the window and would make
        // the next call look started, so all of them go first.
        for (QDrag* old : window().findChildren<QDrag*>())
            delete old;
        m_state.events.post(controlEvent(list, ControlEventType::DragStart));
        QApplication::processEvents();
        // The DragStart event posted above is taken off the queue and handled directly, so any
        // QDrag it creates exists by the next line.
        m_state.ops.handleEvent(m_state, m_state.events.waitForEvent());
        const QList<QDrag*> drags = window().findChildren<QDrag*>();
        *started = !drags.isEmpty();
        return *started ? drags.first()->mimeData() : nullptr;
    }
    // The dragged URLs as strings, or an empty list when no drag began.
    QStringList draggedUrls(ControlId list, bool* started) {
        QStringList urls;
        if (const QMimeData* mime = dragData(list, started)) {
            for (const QUrl& url : mime->urls())
                urls << url.toString();
        }
        return urls;
    }

    // Ends with a slash, so tests append entry names to it directly.
    QString m_pcFolder;
};

} // namespace

TEST_F(DragAndDrop, FilesDroppedOnTheImageListArePutOnceEachThenListed) {
    // writeFile returns the full path, which is what a drop delivers.
    const QString a = writeFile(QStringLiteral("elsewhere/first file.bas"), "A");
    const QString b = writeFile(QStringLiteral("elsewhere/Ünïcode.nex"), "B");
    const QString quoted = writeFile(QStringLiteral("elsewhere/bad\"name.txt"), "Q");
    writeFile(QStringLiteral("elsewhere/dir/in.txt"), "D");
    // Cut at its quote, the name would name this other file; whole, FAT cannot hold it.
    writeFile(QStringLiteral("elsewhere/bad"), "WRONG");
    // Set directly so the drops land in /GAMES without navigating the list there.
    m_state.imageDir = QStringLiteral("/GAMES");
    // Taken before the drop, so only this drop's lines are compared.
    const int logged = static_cast<int>(newLogLines().size());
    // The folder is given with a trailing slash, yet the log names it "dir", so its name comes
    // from the last non-empty path part.
    drop(ControlId::ImageList, {a, b, quoted, startFolder() + QStringLiteral("elsewhere/dir/")});
    const QString quotedCopy = QStringLiteral("Copying bad\"name.txt to /GAMES/bad\"name.txt");
    QStringList lines = newLogLines().mid(logged);
    // Four "Copying" lines, one per dropped path, plus the failure line, which comes right after
    // the quoted name's own copy line at index 3.
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[3].startsWith(quotedCopy + QStringLiteral(" failed: \"bad\"name.txt\" "
                                                                "cannot be stored in the image")))
        << lines[3].toStdString();
    // With the failure removed, the remaining lines are the copies in drop order.
    lines.removeAt(3);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Copying first file.bas to /GAMES/first file.bas"),
                                  QStringLiteral("Copying Ünïcode.nex to /GAMES/Ünïcode.nex"),
                                  quotedCopy, QStringLiteral("Copying dir to /GAMES/dir")}));
    EXPECT_EQ(imageFileBytes(QStringLiteral("/GAMES/first file.bas")), "A");
    EXPECT_EQ(imageFileBytes(QStringLiteral("/GAMES/Ünïcode.nex")), "B");
    EXPECT_EQ(imageFileBytes(QStringLiteral("/GAMES/dir/in.txt")), "D");
    // The tool reports this file missing, which shows the quoted name was not cut at its quote
    // into "bad".
    EXPECT_EQ(imageFileBytes(QStringLiteral("/GAMES/bad")), "<missing>");
    // The list is still in /GAMES and was refreshed after the drop: its rows are the up row,
    // "dir", and the two names FAT can hold.
    EXPECT_EQ(rows().size(), 4) << "up row, dir and the two files";

    // Dropped again, the folder merges into its copy rather than nesting a second one.
    writeFile(QStringLiteral("elsewhere/dir/added.txt"), "E");
    // Given this time without a trailing slash; both forms must resolve to the same "dir" in the
    // image.
    drop(ControlId::ImageList, {startFolder() + QStringLiteral("elsewhere/dir")});
    // The listing prints "size<tab>name", so both files show as one byte each in a single folder.
    EXPECT_EQ(imageListing(QStringLiteral("/GAMES/dir")),
              (QStringList{QStringLiteral("1\tin.txt"), QStringLiteral("1\tadded.txt")}));

    // The image list's own drag dropped back on it carries no path and sends nothing.
    const QStringList before = imageListing(QStringLiteral("/GAMES"));
    const int quiet = static_cast<int>(newLogLines().size());
    // An empty path list is what the list's own drag brings back, and it must neither log nor
    // change the image.
    drop(ControlId::ImageList, {});
    EXPECT_EQ(newLogLines().size(), quiet);
    EXPECT_EQ(imageListing(QStringLiteral("/GAMES")), before);
}

TEST_F(DragAndDrop, ARealDropOfFileUrlsOnTheListReachesTheImage) {
    const QString path = writeFile(QStringLiteral("elsewhere/dropped file.txt"), "real");
    // The list of URLs mixes a local file with a web URL; the test below only checks that the
    // local file arrives.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://example.invalid/x"))});
    QWidget* viewport = window().imageList()->viewport();
    const QPoint at = viewport->rect().center();
    // Sent straight to the viewport, the way Qt would send it, to check that the list accepts a
    // drag carrying file URLs.
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropEvent);
    dispatchPending();
    // The events only borrow the mime data, so it is deleted here, after the copy has been
    // dispatched.
    delete mime;
    // At the image root the target shows without a leading slash, as putCommand prints it for the
    // root.
    EXPECT_EQ(newLogLines().last(), QStringLiteral("Copying dropped file.txt to dropped file.txt"));
    EXPECT_EQ(imageFileBytes(QStringLiteral("/dropped file.txt")), "real");
    EXPECT_NE(rowOf(QStringLiteral("dropped file.txt")), -1);
}

TEST_F(DragAndDrop, ADropOnTheExplorerCopiesTheSelectedImageRowsThere) {
    // With no rows selected, a drop on the explorer has nothing to copy.
    window().imageList()->clearSelection();
    // The dropped path is ignored; only the image list's selection decides what gets copied.
    drop(ControlId::PcExplorer, {m_pcFolder + QStringLiteral("ignored")});
    EXPECT_EQ(QDir(m_pcFolder).entryList(QDir::Files), QStringList()) << "no row selected";

    // A folder row is part of the selection, so the copy must also bring the folder out as a
    // folder.
    selectRows({rowOf(QStringLiteral("GAME.BAS")), rowOf(QStringLiteral("GAMES")),
                rowOf(QStringLiteral("Long name with blanks.txt"))});
    const int logged = static_cast<int>(newLogLines().size());
    // The path is arbitrary, as the drop carries a path that is not used for the copy.
    drop(ControlId::PcExplorer, {QStringLiteral("/whatever/was/dropped")});
    // Copies out to the PC add no log line, unlike copies into the image.
    EXPECT_EQ(newLogLines().size(), logged) << "no log line for these copies";
    QFile game(m_pcFolder + QStringLiteral("GAME.BAS"));
    ASSERT_TRUE(game.open(QIODevice::ReadOnly));
    EXPECT_EQ(game.readAll(), "10 PRINT 1\n");
    EXPECT_TRUE(QFile::exists(m_pcFolder + QStringLiteral("Long name with blanks.txt")));
    EXPECT_TRUE(QFileInfo(m_pcFolder + QStringLiteral("GAMES")).isDir());
}

// Our own explorer reads the image list's selection on such a drop; the URLs offered to other
// programs are never fetched for it.
TEST_F(DragAndDrop, ImageRowsDroppedOnTheExplorerAreCopiedWithoutTheirUrlsBeingFetched) {
    selectRows({rowOf(QStringLiteral("GAME.BAS"))});
    int fetches = 0;
    // The callback counts each time the URLs would be fetched from the image; the drop must read
    // the selection instead.
    ImageRowsMimeData mime([&] {
        ++fetches;
        return QStringList();
    });
    QWidget* viewport = window().pcExplorer()->viewport();
    const QPoint at = viewport->rect().center();
    // The mime object is on the stack and outlives both events, so no delete is needed.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropEvent);
    dispatchPending();
    QFile game(m_pcFolder + QStringLiteral("GAME.BAS"));
    ASSERT_TRUE(game.open(QIODevice::ReadOnly));
    EXPECT_EQ(game.readAll(), "10 PRINT 1\n");
    // Neither the callback nor the object's own flag may show a fetch.
    EXPECT_EQ(fetches, 0);
    EXPECT_FALSE(mime.fetched());
}

TEST_F(DragAndDrop, ExplorerDragCarriesRealFileUrls) {
    writeFile(QStringLiteral("pc/one file.bas"), "1");
    writeFile(QStringLiteral("pc/zwei.txt"), "2");
    // Set again so the explorer lists the two files written after set-up; without it they could
    // not be selected.
    window().setExplorerText(m_pcFolder);
    selectExplorerEntries({QStringLiteral("one file.bas"), QStringLiteral("zwei.txt")});
    bool started = false;
    // One file URL per selected entry, in the order they are listed.
    EXPECT_EQ(
        draggedUrls(ControlId::PcExplorer, &started),
        (QStringList{QUrl::fromLocalFile(m_pcFolder + QStringLiteral("one file.bas")).toString(),
                     QUrl::fromLocalFile(m_pcFolder + QStringLiteral("zwei.txt")).toString()}));
    EXPECT_TRUE(started);

    // With nothing selected in the explorer, no QDrag is made.
    window().pcExplorer()->clearSelection();
    draggedUrls(ControlId::PcExplorer, &started);
    EXPECT_FALSE(started) << "nothing selected, no drag";

    // The same holds for the image list.
    window().imageList()->clearSelection();
    dragData(ControlId::ImageList, &started);
    EXPECT_FALSE(started);
}

// Image rows offer file URLs, fetched from the image only when asked for, once per drag, into
// a folder of their own that only this user can enter.
TEST_F(DragAndDrop, ImageRowsOfferFileUrlsFetchedOnlyWhenAskedFor) {
    selectRows({rowOf(QStringLiteral("GAME.BAS")), rowOf(QStringLiteral("GAMES")),
                rowOf(QStringLiteral("Long name with blanks.txt"))});
    bool started = false;
    const QMimeData* mime = dragData(ControlId::ImageList, &started);
    ASSERT_TRUE(started);
    EXPECT_TRUE(mime->hasUrls());
    // Starting the drag only offers the URL format; the fetch folder is not made until the URLs
    // are read.
    EXPECT_FALSE(m_state.dragOutFolder) << "offering the format fetches nothing";

    // Reading urls() is what triggers the fetch from the image.
    const QList<QUrl> urls = mime->urls();
    QMap<QString, QFileInfo> fetched;
    for (const QUrl& url : urls)
        fetched.insert(QFileInfo(url.toLocalFile()).fileName(), QFileInfo(url.toLocalFile()));
    ASSERT_EQ(fetched.keys(), (QStringList{QStringLiteral("GAME.BAS"), QStringLiteral("GAMES"),
                                           QStringLiteral("Long name with blanks.txt")}));
    QFile game(fetched[QStringLiteral("GAME.BAS")].filePath());
    ASSERT_TRUE(game.open(QIODevice::ReadOnly));
    EXPECT_EQ(game.readAll(), "10 PRINT 1\n");
    EXPECT_TRUE(fetched[QStringLiteral("GAMES")].isDir());
    // Four bytes, the "long" written at set-up.
    EXPECT_EQ(fetched[QStringLiteral("Long name with blanks.txt")].size(), 4);
    ASSERT_TRUE(m_state.dragOutFolder);
    // Every fetched file sits directly inside the drag's own folder.
    EXPECT_TRUE(game.fileName().startsWith(m_state.dragOutFolder->path() + u'/'));
    // Group and others may neither read nor enter the folder; only the owner bits may be set.
    EXPECT_EQ(QFileInfo(m_state.dragOutFolder->path()).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
    // Each URL is encoded and followed by CRLF, and these are the same URLs as before, so asking
    // twice does not fetch a second copy.
    EXPECT_EQ(mime->data(QStringLiteral("text/uri-list")), urls[0].toEncoded() + "\r\n" +
                                                               urls[1].toEncoded() + "\r\n" +
                                                               urls[2].toEncoded() + "\r\n")
        << "asked again, the same files";
    // Fetching for the drag writes nothing into the explorer's folder.
    EXPECT_EQ(QDir(m_pcFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // A second drag gets a folder of its own.
    selectRows({rowOf(QStringLiteral("GAME.BAS"))});
    // A new drag start with a new selection gives a single URL.
    const QList<QUrl> again = dragData(ControlId::ImageList, &started)->urls();
    ASSERT_EQ(again.size(), 1);
    // Its parent folder differs from the first drag's, so each drag gets a folder of its own.
    EXPECT_NE(QFileInfo(again[0].toLocalFile()).path(), QFileInfo(urls[0].toLocalFile()).path());
}

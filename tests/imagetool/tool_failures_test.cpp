// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_fixture.h"
#include "imagetool/image_browser.h"
#include "platform/dialogs.h"

#include <functional>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace corvel;

namespace {

// Refusals of the real tool on a real image, asked for through the window: each gives one line
// naming the request and the tool's reason, and the image is left as it was.
class ToolFailures : public test::ImageFixture {
protected:
    // Fixture on a partitioned image, the 40M default, holding /GAMES with one file inside, three
    // root files and a plain file named NOTES, with an empty pc/ folder in the explorer.
    void SetUp() override {
        ImageFixture::SetUp();
        makeImage();
        makeImageFolder(QStringLiteral("/GAMES"));
        putText(QStringLiteral("/GAMES/inner.bas"), "in");
        putText(QStringLiteral("/GAME.BAS"), "10 PRINT 1\n");
        putText(QStringLiteral("/keep.txt"), "keep");
        // NOTES is a plain file, so a folder of that name cannot be created.
        putText(QStringLiteral("/NOTES"), "plain file");
        refreshImageListing(m_state);
        m_pcFolder = startFolder() + QStringLiteral("pc/");
        QDir().mkpath(m_pcFolder);
        window().setExplorerText(m_pcFolder);
    }
    void putFromPc(const QString& name) {
        // Re-reading the folder makes files written during the test selectable.
        window().setExplorerText(m_pcFolder);
        selectExplorerEntries({name});
        click(ControlId::CopyToImageButton);
    }
    QStringList wholeImage() const {
        // The root listing followed by /GAMES, to check that nothing in the image changed.
        return imageListing() + imageListing(QStringLiteral("/GAMES"));
    }

    QString m_pcFolder;
};

} // namespace

TEST_F(ToolFailures, EachRefusalLogsTheRequestAndTheToolsReason) {
    struct Case {
        const char* name;
        std::function<void()> act;
        QString line; // the start of the last log line
    };
    const QString big = m_pcFolder + QStringLiteral("big.bin");
    const Case cases[] = {
        {"put into a full image",
         [&] {
             QFile file(big);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 64 << 20 is 67108864 bytes, the figure the expected line names as needed.
             ASSERT_TRUE(file.resize(qint64(64) << 20)); // more than the 40 MiB image holds
             file.close();
             putFromPc(QStringLiteral("big.bin"));
         },
         QStringLiteral("Copying big.bin to big.bin failed: cannot copy ") + big +
             QStringLiteral(": not enough free space in the image (67108864 bytes needed, ")},
        {"put of a name FAT cannot hold",
         [&] {
             writeFile(QStringLiteral("pc/a:b.txt"), "colon");
             putFromPc(QStringLiteral("a:b.txt"));
         },
         QStringLiteral("Copying a:b.txt to a:b.txt failed: \"a:b.txt\" cannot be stored in the "
                        "image: FAT names cannot hold the character \":\" (U+003A)")},
        {"rm of an entry removed since the listing",
         [&] {
             // The file is removed behind the list's back, so the list still shows it.
             tool({QStringLiteral("rm"), imageFile(), QStringLiteral("/GAME.BAS")});
             selectRows({rowOf(QStringLiteral("GAME.BAS"))});
             // Queues an answer for the dialog that the delete button asks.
             platform::dialogs().queueAnswer({true, {}, {}});
             click(ControlId::DeleteFilesButton);
         },
         QStringLiteral("Deleting /GAME.BAS failed: no such file or folder in the image: "
                        "/GAME.BAS")},
        // A folder no user can write to, root included.
        {"get into a read-only PC folder",
         [&] {
             // /proc/ rejects new files whoever writes, so the get fails whatever the user.
             window().setExplorerText(QStringLiteral("/proc/"));
             selectRows({rowOf(QStringLiteral("keep.txt"))});
             click(ControlId::CopyToPcButton);
         },
         QStringLiteral("Copying keep.txt to /proc/ failed: cannot write /proc//keep.txt: ")},
        {"mkdir over a file",
         [&] {
             // Answers the folder-name dialog with "NOTES", which names the plain file.
             platform::dialogs().queueAnswer({false, QStringLiteral("NOTES"), {}});
             click(ControlId::NewFolderButton);
         },
         QStringLiteral("Creating /NOTES failed: /NOTES exists and is not a folder")},
        {"a tool that cannot be started",
         [&] {
             writeFile(QStringLiteral("pc/small.txt"), "s");
             // Restored at the top of the loop, so only this case runs with a tool that cannot be
             // started.
             m_state.hdfmonkeyExe = startFolder() + QStringLiteral("no-such-tool");
             putFromPc(QStringLiteral("small.txt"));
         },
         QStringLiteral("Copying small.txt to small.txt failed: the image tool could not be "
                        "started (") +
             startFolder() + QStringLiteral("no-such-tool: ")},
    };
    const QString realTool = m_state.hdfmonkeyExe;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_state.hdfmonkeyExe = realTool;
        // Each case starts from a listing that matches the image.
        refreshImageListing(m_state);
        const QStringList before = wholeImage();
        const qsizetype logged = newLogLines().size();
        c.act();
        const QStringList lines = newLogLines().mid(logged);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(c.line)) << lines.join(u'\n').toStdString();
        // The failure is logged once, not repeated.
        EXPECT_EQ(lines.count(lines.last()), 1);
        // This case itself removes /GAME.BAS through the tool after the listing was taken, so the
        // image no longer matches and is not compared.
        if (QString::fromLatin1(c.name).startsWith(QStringLiteral("rm")))
            continue;
        EXPECT_EQ(wholeImage(), before);
    }
    // The failed get left no file behind.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/keep.txt")));
}

// One refusal among several rows: the others are still deleted, each failure gets its line.
TEST_F(ToolFailures, DeletingSeveralRowsReportsEachFailureAndGoesOn) {
    // Both files go without a refresh, so their rows stay in the list; /new.txt is added but not
    // listed.
    tool({QStringLiteral("rm"), imageFile(), QStringLiteral("/GAME.BAS")});
    tool({QStringLiteral("rm"), imageFile(), QStringLiteral("/keep.txt")});
    putText(QStringLiteral("/new.txt"), "n");
    selectRows({rowOf(QStringLiteral("GAMES")), rowOf(QStringLiteral("GAME.BAS")),
                rowOf(QStringLiteral("keep.txt"))});
    platform::dialogs().queueAnswer({true, {}, {}});
    const qsizetype logged = newLogLines().size();
    click(ControlId::DeleteFilesButton);
    // Each failure follows its own "Deleting" line; the folder is deleted without error even
    // though it holds a file.
    const QString gone = QStringLiteral(" failed: no such file or folder in the image: ");
    EXPECT_EQ(
        newLogLines().mid(logged),
        (QStringList{QStringLiteral("Deleting /GAMES"), QStringLiteral("Deleting /GAME.BAS"),
                     QStringLiteral("Deleting /GAME.BAS") + gone + QStringLiteral("/GAME.BAS"),
                     QStringLiteral("Deleting /keep.txt"),
                     QStringLiteral("Deleting /keep.txt") + gone + QStringLiteral("/keep.txt")}));
    QStringList left = imageListing();
    left.sort();
    // Only the unlisted new file, one byte, and NOTES, ten bytes, remain; the folder went with its
    // contents.
    EXPECT_EQ(left, (QStringList{QStringLiteral("1\tnew.txt"), QStringLiteral("10\tNOTES")}));
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Rows dragged from the image list onto another program, under a real X server: the program is
// a second process, the mouse is moved by xdotool through the X server's test extension, and
// the drag runs through Qt's real drag and drop between the two.
#include "image_fixture.h"
#include "imagetool/image_browser.h"
#include "ui/image_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace corvel;

namespace {

// Fixture for dragging rows out to another process under a real X server. The image is a bare
// FAT32 volume holding a small BASIC file and a large binary file with a non-ASCII name.
class DragOut : public test::ImageFixture {
protected:
    void SetUp() override {
        ImageFixture::SetUp();
        // xdotool moves the pointer in screen coordinates, so the window must be shown on screen
        // before any row position means anything.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        makeImage(ImageKind::BareFat32);
        putText(QStringLiteral("/GAME.BAS"), "10 PRINT 1\n");
        // The non-ASCII name and the large content together check that names and whole file
        // contents arrive unchanged.
        putText(QStringLiteral("/Ünïcode name.txt"), unicodeBytes());
        refreshImageListing(m_state);
        m_pcFolder = startFolder() + QStringLiteral("pc/");
        QDir().mkpath(m_pcFolder);
        window().setExplorerText(m_pcFolder);
    }

    void TearDown() override {
        // A target still running after a failed or timed-out test is killed, with up to five
        // seconds to exit, before the base tear-down.
        if (m_target.state() != QProcess::NotRunning) {
            m_target.kill();
            m_target.waitForFinished(5000);
        }
        ImageFixture::TearDown();
    }

    static QByteArray unicodeBytes() {
        // A fixed 70000-byte pattern, built the same way on every call, so the received file can
        // be compared byte for byte with a fresh copy.
        QByteArray bytes;
        for (int i = 0; i < 70000; ++i)
            bytes += static_cast<char>((i * 7 + 3) % 256);
        return bytes;
    }

    // The other program's window, away from the main window (centred on the screen).
    void startTarget() {
        m_targetFolder = startFolder() + QStringLiteral("target");
        QDir().mkpath(m_targetFolder);
        // The target program's path is set at build time; it gets the folder it writes into and a
        // geometry argument.
        m_target.start(QStringLiteral(CORVEL_DROP_TARGET_PATH),
                       {m_targetFolder, QStringLiteral("0,0,300,240")});
        // The target creates a "ready" file in its folder once it can take drops; this waits up to
        // 20 seconds for it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFile::exists(m_targetFolder + QStringLiteral("/ready")); }, 20000));
    }

    QPoint rowOnScreen(int row) const {
        ImageList& list = *window().imageList();
        // Column 1 holds the name, as in rows(); the centre of that cell is mapped to global
        // coordinates for xdotool.
        return list.viewport()->mapToGlobal(list.visualRect(list.model()->index(row, 1)).center());
    }

    // Presses on from, moves past the drag distance, over to to and lets go there, while the
    // main loop's part (the dispatcher) keeps running here.
    bool dragWithTheMouse(QPoint from, QPoint to) {
        const auto n = [](int v) { return QString::number(v); };
        QProcess mouse;
        // The pointer is pressed on the row, then moved by 20 and then 60 pixels so Qt sees the
        // drag distance passed. It then moves over the target, nudges by 5 pixels so the target
        // gets a move while over it, and releases. The pauses give both processes time to react
        // between steps.
        mouse.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"),
                                                QStringLiteral("--sync"),
                                                n(from.x()),
                                                n(from.y()),
                                                QStringLiteral("sleep"),
                                                QStringLiteral("0.3"),
                                                QStringLiteral("mousedown"),
                                                QStringLiteral("1"),
                                                QStringLiteral("sleep"),
                                                QStringLiteral("0.3"),
                                                QStringLiteral("mousemove"),
                                                n(from.x() + 20),
                                                n(from.y() + 4),
                                                QStringLiteral("sleep"),
                                                QStringLiteral("0.3"),
                                                QStringLiteral("mousemove"),
                                                n(from.x() + 60),
                                                n(from.y() + 8),
                                                QStringLiteral("sleep"),
                                                QStringLiteral("0.5"),
                                                QStringLiteral("mousemove"),
                                                n(to.x()),
                                                n(to.y()),
                                                QStringLiteral("sleep"),
                                                QStringLiteral("0.5"),
                                                QStringLiteral("mousemove"),
                                                n(to.x() + 5),
                                                n(to.y() + 5),
                                                QStringLiteral("sleep"),
                                                QStringLiteral("0.8"),
                                                QStringLiteral("mouseup"),
                                                QStringLiteral("1")});
        const QString done = m_targetFolder + QStringLiteral("/done");
        // Each poll also dispatches the main window's pending events, so the drag the list starts
        // is handled here. The wait ends only when the target has written "done" and xdotool has
        // finished, or after 30 seconds.
        const bool arrived = QTest::qWaitFor(
            [&] {
                dispatchPending();
                return QFile::exists(done) && mouse.state() == QProcess::NotRunning;
            },
            30000);
        // xdotool is killed if it is still running, so it never outlives the test.
        if (mouse.state() != QProcess::NotRunning)
            mouse.kill();
        mouse.waitForFinished(5000);
        return arrived;
    }

    QByteArray received(const QString& name) const {
        QFile file(m_targetFolder + QStringLiteral("/received/") + name);
        // The target stores each dropped file under received/; a missing one reads as "<missing>".
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QString m_pcFolder;
    QString m_targetFolder;
    QProcess m_target;
};

} // namespace

TEST_F(DragOut, RowsDroppedOnAnotherProgramArriveThereWholeAndTheirFolderGoesAtExit) {
    startTarget();
    const QString unicode = QStringLiteral("Ünïcode name.txt");
    // Two files are selected, and the press on the first of them starts a drag that carries both.
    selectRows({rowOf(QStringLiteral("GAME.BAS")), rowOf(unicode)});
    ASSERT_TRUE(dragWithTheMouse(rowOnScreen(rowOf(QStringLiteral("GAME.BAS"))), QPoint(150, 120)))
        << "the drop target never got a drop";

    EXPECT_EQ(received(QStringLiteral("GAME.BAS")), "10 PRINT 1\n");
    EXPECT_EQ(received(unicode), unicodeBytes());
    // Dragging out to another program must not use the explorer's folder.
    EXPECT_EQ(QDir(m_pcFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << "nothing is copied to the explorer's folder";
    // The files were fetched into a folder only this user can enter, removed with the state.
    ASSERT_TRUE(m_state.dragOutFolder);
    const QString fetchedInto = m_state.dragOutFolder->path();
    EXPECT_EQ(QFileInfo(fetchedInto).permissions() &
                  (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
    // Resetting the state's folder handle removes the folder and its fetched files from disk.
    m_state.dragOutFolder.reset();
    EXPECT_FALSE(QFileInfo::exists(fetchedInto));
}

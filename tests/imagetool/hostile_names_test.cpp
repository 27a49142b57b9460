// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_fixture.h"
#include "imagetool/image_browser.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

using namespace corvel;

namespace {

// A folder and an image whose names hold everything a shell or a line splitter acts on: blanks,
// double quotes, a command substitution, backticks and a line break.
class HostileNames : public test::ImageFixture {
protected:
    // The fixture image is copied to a path inside the odd folder, and imagePath holds that path
    // in double quotes, the form the application stores.
    void SetUp() override {
        ImageFixture::SetUp();
        makeImage();
        putText(QStringLiteral("/GAME.BAS"), "10 PRINT 1\n");
        QDir().mkpath(folder() + QStringLiteral("pc"));
        QDir().mkpath(folder() + QStringLiteral("temp"));
        ASSERT_TRUE(QFile::copy(imageFile(), image()));
        m_state.imagePath = u'"' + image() + u'"';
        window().setExplorerText(folder() + QStringLiteral("pc/"));
        refreshImageListing(m_state);
    }
    // Unsetting here also covers a test that stops before its own cleanup.
    void TearDown() override {
        qunsetenv("CORVEL_OPENER");
        qunsetenv("TEMP");
        ImageFixture::TearDown();
    }

    // Ends with a slash so names can be appended; the line break sits inside a single folder name.
    static QString oddPart() { return QStringLiteral("odd \"q\" $(touch X) `touch Y`\nend/"); }
    QString folder() const { return startFolder() + oddPart(); }
    QString image() const {
        return folder() + QStringLiteral("my \"img\" $(touch X) `touch Y`.img");
    }

    // The out file is removed first, so a copy left by an earlier call cannot pass for this one.
    QByteArray inImage(const QString& path) {
        const QString out = startFolder() + QStringLiteral("check");
        QFile::remove(out);
        tool({QStringLiteral("get"), image(), path, out});
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST_F(HostileNames, EveryOperationActsOnTheRightFileAndRunsNothing) {
    EXPECT_NE(rowOf(QStringLiteral("GAME.BAS")), -1) << "listing";

    const QString sent = QStringLiteral("in $(touch X) `touch Y`.txt");
    // writeFile is given a path under the start folder, here inside the odd folder's pc/.
    writeFile(oddPart() + QStringLiteral("pc/") + sent, "sent");
    window().setExplorerText(folder() + QStringLiteral("pc/"));
    selectExplorerEntries({sent});
    click(ControlId::CopyToImageButton);
    EXPECT_EQ(inImage(u'/' + sent), "sent") << "put";

    selectRows({rowOf(QStringLiteral("GAME.BAS"))});
    click(ControlId::CopyToPcButton);
    EXPECT_EQ(bytesOf(folder() + QStringLiteral("pc/GAME.BAS")), "10 PRINT 1\n") << "get";

    platform::dialogs().queueAnswer({false, QStringLiteral("new $(touch X)"), {}});
    click(ControlId::NewFolderButton);
    // The cleaned name keeps "$(" and ")" and only turns the blanks into underscores.
    EXPECT_EQ(window().imageCell(rowOf(QStringLiteral("new_$(touch_X)")), 2), QStringLiteral("DIR"))
        << "New Folder";

    const QString record = startFolder() + QStringLiteral("opened");
    const QString opener =
        writeScript(QStringLiteral("opener.sh"),
                    "printf '%s' \"$1\" > \"$0.tmp\"; mv \"$0.tmp\" \"" + record.toUtf8() + "\"\n");
    qputenv("TEMP", (folder() + QStringLiteral("temp")).toUtf8());
    qputenv("CORVEL_OPENER", opener.toUtf8());
    selectRows({rowOf(QStringLiteral("GAME.BAS"))});
    m_state.events.post(menuEvent(301));
    dispatchPending();
    const QString viewed = folder() + QStringLiteral("temp/GAME.BAS");
    EXPECT_EQ(bytesOf(viewed), "10 PRINT 1\n") << "View";
    // The opener runs on its own; the test waits up to ten seconds for its record.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000));
    EXPECT_EQ(QString::fromUtf8(bytesOf(record)), viewed);

    selectRows({rowOf(QStringLiteral("GAME.BAS"))});
    platform::dialogs().queueAnswer({true, {}, {}});
    click(ControlId::DeleteFilesButton);
    EXPECT_EQ(inImage(QStringLiteral("/GAME.BAS")), "<missing>") << "delete";
    EXPECT_EQ(rowOf(QStringLiteral("GAME.BAS")), -1);

    // The custom command reads the image it was given: its size comes back.
    m_state.customCommand = QStringLiteral("wc -c <");
    m_state.window->setLaunchCustomVisible(true);
    click(ControlId::LaunchCustomButton);
    EXPECT_EQ(newLogLines().last(), QString::number(QFileInfo(image()).size())) << "LaunchCustom";

    // No operation in this test may log a failure.
    for (const QString& line : newLogLines())
        EXPECT_FALSE(line.contains(QStringLiteral(" failed: "))) << line.toStdString();
    // Nothing ran: no file named X or Y appeared anywhere.
    for (const QString& base : {startFolder(), QDir::currentPath()}) {
        // Searched recursively, so a file made in any subfolder, such as the odd folder or its
        // temp, is found as well.
        QDirIterator it(base, {QStringLiteral("X"), QStringLiteral("Y")}, QDir::Files,
                        QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
    }
}

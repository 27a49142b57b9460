// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_fixture.h"
#include "ui/pc_explorer.h"
#include "ui/status_bar.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvel;

namespace {

class DeployWindow : public test::DeployFixture {
protected:
    // A project as a build leaves it: the program, a data folder with a name that is never
    // copied, and a deploy file that copies both and runs the program on the image.
    void makeGameProject() {
        writeFile(QStringLiteral("project/build/game.nex"), "NextV1.2 game");
        writeFile(QStringLiteral("project/data/levels/level1.txt"), "level one");
        writeFile(QStringLiteral("project/data/levels/level2.txt"), "level two");
        writeFile(QStringLiteral("project/data/tiles.txt"), "tiles");
        writeFile(QStringLiteral("project/data/tiles.bak"), "left over");
        writeDeployFile({QStringLiteral("# the demo's layout"),
                         QStringLiteral("copy = build/game.nex -> /games/demo/"),
                         QStringLiteral("copy = data/ -> /games/demo/data/"),
                         QStringLiteral("skip = *.bak"), QStringLiteral("run = build/game.nex"),
                         QStringLiteral("options = -map=build/game.map -remote"),
                         QStringLiteral("image = ../img/test.img")});
    }

    QString summary(int copied, int unchanged) const {
        return QStringLiteral("Deployed %1 changed files (%2 unchanged) to ")
                   .arg(copied)
                   .arg(unchanged) +
               imageFile();
    }
};

TEST_F(DeployWindow, F9CopiesTheProjectThenOnlyWhatChangedAndRunsItOnTheImage) {
    makeGameProject();
    QWidget* button = window().control(ControlId::DeployButton);
    EXPECT_TRUE(button->isHidden()) << "no deploy file in the start folder";
    showInExplorer(QStringLiteral("data/levels/"));
    EXPECT_FALSE(button->isHidden()) << "a parent folder holds the deploy file";

    pressF9();
    EXPECT_EQ(linesStartingWith(QStringLiteral("Copied ")),
              (QStringList{QStringLiteral("Copied /games/demo/game.nex"),
                           QStringLiteral("Copied /games/demo/data/levels/level1.txt"),
                           QStringLiteral("Copied /games/demo/data/levels/level2.txt"),
                           QStringLiteral("Copied /games/demo/data/tiles.txt")}));
    EXPECT_EQ(newLogLines().filter(QStringLiteral("Deployed ")), QStringList{summary(4, 0)});
    EXPECT_EQ(mtoolsRead(QStringLiteral("/games/demo/game.nex")), "NextV1.2 game");
    EXPECT_EQ(mtoolsRead(QStringLiteral("/games/demo/data/levels/level2.txt")), "level two");
    EXPECT_EQ(mtoolsRead(QStringLiteral("/games/demo/data/tiles.bak")), "<missing>");
    EXPECT_EQ(imageFileBytes(QStringLiteral("/games/demo/data/tiles.txt")), "tiles");
    EXPECT_TRUE(fsckClean());
    EXPECT_EQ(window().statusBar()->text(2), QStringLiteral("Deployed"));
    EXPECT_EQ(window().statusBar()->progressValue(1), window().statusBar()->progressMaximum(1));

    // Started through mono on the image, each path one argument, the project's options after
    // those of the option boxes.
    EXPECT_EQ(emulatorArguments(),
              (QStringList{QStringLiteral("-w2"),
                           QStringLiteral("-map=") + project() + QStringLiteral("build/game.map"),
                           QStringLiteral("-remote"), QStringLiteral("-brk"),
                           QStringLiteral("-zxnext"), QStringLiteral("-mmc=") + imageFile(),
                           project(QStringLiteral("build/game.nex"))}));

    const QByteArray deployed = imageBytes();
    forgetEmulatorRun();
    pressF9();
    EXPECT_EQ(newLogLines().filter(QStringLiteral("Deployed ")).last(), summary(0, 4));
    EXPECT_TRUE(imageBytes() == deployed) << "a deploy with nothing changed wrote to the image";
    EXPECT_FALSE(emulatorArguments().isEmpty());

    writeFile(QStringLiteral("project/data/tiles.txt"), "tiles, drawn again");
    const int copiedBefore = static_cast<int>(linesStartingWith(QStringLiteral("Copied ")).size());
    forgetEmulatorRun();
    pressF9();
    EXPECT_EQ(linesStartingWith(QStringLiteral("Copied ")).mid(copiedBefore),
              QStringList{QStringLiteral("Copied /games/demo/data/tiles.txt")});
    EXPECT_EQ(newLogLines().filter(QStringLiteral("Deployed ")).last(), summary(1, 3));
    EXPECT_EQ(mtoolsRead(QStringLiteral("/games/demo/data/tiles.txt")), "tiles, drawn again");
    EXPECT_TRUE(fsckClean());
    // The listing shows the image as it now is.
    EXPECT_NE(rowOf(QStringLiteral("games")), -1);
    EXPECT_FALSE(emulatorArguments().isEmpty());
}

TEST_F(DeployWindow, BootInstallsAutoexecAndKeepsTheOneItReplacedOnlyOnce) {
    makeImageFolder(QStringLiteral("/nextzxos"));
    putText(QStringLiteral("/nextzxos/autoexec.bas"), "the user's own autoexec");
    writeFile(QStringLiteral("project/boot.bas"), "10 LOAD \"game\"");
    writeDeployFile({QStringLiteral("boot = boot.bas")});
    showInExplorer(QString());

    pressF9();
    EXPECT_EQ(mtoolsRead(QStringLiteral("/nextzxos/autoexec.bas")), "10 LOAD \"game\"");
    EXPECT_EQ(mtoolsRead(QStringLiteral("/nextzxos/autoexec.corvel-saved.bas")),
              "the user's own autoexec");
    // Without "run", NextZXOS boots from the image as "Launch" boots it.
    const QStringList booted = emulatorArguments();
    ASSERT_FALSE(booted.isEmpty());
    EXPECT_TRUE(booted.contains(QStringLiteral("-nextrom")));
    EXPECT_EQ(booted.last(), QStringLiteral("-mmc=") + imageFile());

    // A changed boot file replaces the installed one; the saved copy stays the user's.
    writeFile(QStringLiteral("project/boot.bas"), "10 LOAD \"game2\"");
    forgetEmulatorRun();
    pressF9();
    EXPECT_EQ(mtoolsRead(QStringLiteral("/nextzxos/autoexec.bas")), "10 LOAD \"game2\"");
    EXPECT_EQ(mtoolsRead(QStringLiteral("/nextzxos/autoexec.corvel-saved.bas")),
              "the user's own autoexec");
    EXPECT_EQ(newLogLines().filter(QStringLiteral("Kept the earlier")).size(), 1);
    EXPECT_TRUE(fsckClean());
    EXPECT_FALSE(emulatorArguments().isEmpty());
}

TEST_F(DeployWindow, AFaultyDeployFileIsReportedByLineAndCopiesNothing) {
    writeFile(QStringLiteral("project/build/game.nex"), "game");
    writeDeployFile({QStringLiteral("copy = build/game.nex -> /games/"),
                     QStringLiteral("copy = build/game.nex ->"), QStringLiteral("colour = red")});
    showInExplorer(QString());
    const QByteArray before = imageBytes();

    pressF9();
    EXPECT_EQ(
        newLogLines().filter(QStringLiteral("corvel.deploy line")),
        (QStringList{QStringLiteral("corvel.deploy line 2: copy has no image folder after \"->\""),
                     QStringLiteral("corvel.deploy line 3: unknown key \"colour\"")}));
    EXPECT_TRUE(imageBytes() == before);
    EXPECT_FALSE(QFile::exists(emulatorRecord()));

    // Away from any project F9 only says so.
    window().pcExplorer()->setText(startFolder());
    dispatchPending();
    pressF9();
    EXPECT_TRUE(
        newLogLines().last().startsWith(QStringLiteral("Nothing to deploy: no corvel.deploy")));
    EXPECT_TRUE(imageBytes() == before);
}

// A run of the tool that fails ends the deploy there, says why, and starts no emulator on an
// image that holds only part of the project.
TEST_F(DeployWindow, AFailedCopyStopsTheDeployBeforeTheEmulatorStarts) {
    putText(QStringLiteral("/games"), "a file where the project wants a folder");
    writeFile(QStringLiteral("project/build/game.nex"), "game");
    writeDeployFile({QStringLiteral("copy = build/game.nex -> /games/demo/"),
                     QStringLiteral("run = build/game.nex")});
    showInExplorer(QString());

    pressF9();
    EXPECT_EQ(newLogLines().filter(QStringLiteral("Deploy")),
              QStringList{QStringLiteral("Deploy stopped: making /games/demo failed: /games exists "
                                         "and is not a folder")});
    EXPECT_EQ(window().statusBar()->text(2), QStringLiteral("Deploy failed"));
    EXPECT_TRUE(linesStartingWith(QStringLiteral("Launching CSpect")).isEmpty());
    EXPECT_TRUE(fsckClean());
}

} // namespace

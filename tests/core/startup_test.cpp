// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/startup.h"
#include "platform/dialogs.h"
#include "support/app_fixture.h"
#include "ui/pc_explorer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

using namespace corvel;
using corvel::test::AppFixture;

using StartUp = AppFixture;

// Runs start-up with no settings file in the start folder, so every field holds the default
// start-up derives from the current folder alone.
TEST_F(StartUp, FillsTheStateFromTheStartFolder) {
    start();
    // The expected folder ends in a separator so the tool paths join by plain concatenation, e.g.
    // "/tmp/w/" + "hdfmonkey/hdfmonkey".
    const QString dir = QDir::toNativeSeparators(QDir::currentPath()) + QDir::separator();
    EXPECT_EQ(m_state.startDir, dir);
    EXPECT_EQ(m_state.explorePath, dir);
    EXPECT_EQ(m_state.hdfmonkeyExe, dir + QStringLiteral("hdfmonkey/hdfmonkey"));
    EXPECT_EQ(m_state.cspectExe, dir + QStringLiteral("cspect/cspect.exe"));
    // The same archive name is the default that the settings tests expect to survive any refused
    // "cspect=" value.
    EXPECT_EQ(m_state.cspectZip, QStringLiteral("CSpect2_15_01.zip"));
    EXPECT_EQ(m_state.escSetting, QStringLiteral("0"));
    EXPECT_EQ(m_state.titleText, QStringLiteral("CORVEL - v1.4"));
    EXPECT_EQ(m_state.prerequisitesMissing, 0);
    EXPECT_TRUE(m_state.imageDir.isEmpty());
    EXPECT_TRUE(m_state.customCommand.isEmpty());
}

// With no zelt.cfg every combo keeps the index set at start-up: 1 for the screen size and 0 for
// the other four.
TEST_F(StartUp, WithoutSettingsFileTheControlsShowTheirDefaults) {
    start();
    MainWindow& w = window();
    EXPECT_EQ(w.comboIndex(ControlId::ScreenSizeCombo), 1);
    // Checking the shown text as well as the index catches a reordered item list that would leave
    // index 1 on another entry.
    EXPECT_EQ(static_cast<QComboBox*>(w.control(ControlId::ScreenSizeCombo))->currentText(),
              QStringLiteral("Screen Size X2"));
    for (ControlId id : {ControlId::SoundCombo, ControlId::VsyncCombo, ControlId::JoystickCombo,
                         ControlId::HertzCombo})
        EXPECT_EQ(w.comboIndex(id), 0);
    // The custom button stays hidden because customCommand starts empty, as the settings tests
    // also expect for an empty "custom=".
    EXPECT_FALSE(w.launchCustomVisible());
    EXPECT_EQ(w.imagePathText(), QString());
    EXPECT_EQ(w.imageRowCount(), 0);
    EXPECT_EQ(w.explorerFolder(), m_state.explorePath);
    EXPECT_EQ(w.pathComboText(), m_state.explorePath);
    // A width of 0 keeps the Modified column out of view while the other three get fixed widths.
    EXPECT_EQ(w.pcExplorer()->columnWidth(PcExplorer::ModifiedColumn), 0);
    EXPECT_EQ(w.pcExplorer()->columnWidth(PcExplorer::NameColumn), 280);
    EXPECT_EQ(w.pcExplorer()->columnWidth(PcExplorer::SizeColumn), 60);
    EXPECT_EQ(w.pcExplorer()->columnWidth(PcExplorer::TypeColumn), 100);
    // Both the image list and the PC explorer must take drops from the moment the window shows.
    EXPECT_TRUE(w.control(ControlId::ImageList)->acceptDrops());
    EXPECT_TRUE(w.control(ControlId::PcExplorer)->acceptDrops());
}

// The settings a first exit leaves behind, with no image chosen: the path box shows the saved
// folder, and no listing runs, so the log holds no complaint of the tool about its usage.
TEST_F(StartUp, SavedFolderInThePathBoxAndNoListingWithoutAnImage) {
    QDir(startFolder()).mkpath(QStringLiteral("work"));
    const QString work = startFolder() + QStringLiteral("work/");
    // The hdfmonkey script only prints a usage error, so any call of it during start-up would
    // leave "Error" in the log.
    writeFile(QStringLiteral("hdfmonkey/hdfmonkey"),
              "#!/bin/sh\necho 'Error: usage: ls IMAGE FOLDER'\n");
    // Made executable so that a listing call would really run it rather than fail to start and
    // hide the check.
    QFile::setPermissions(startFolder() + QStringLiteral("hdfmonkey/hdfmonkey"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An empty hdffile means no image is chosen, while explorepath names the work folder the
    // explorer should open.
    writeFile(QStringLiteral("zelt.cfg"), "hdffile=\r\nexplorepath=" + work.toUtf8() + "\r\n");
    start();
    EXPECT_EQ(window().explorerFolder(), work);
    EXPECT_EQ(window().pathComboText(), work);
    EXPECT_EQ(window().imageRowCount(), 0);
    // Every log line is scanned, so one listing call anywhere in start-up fails the test.
    for (const QString& line : logLines())
        EXPECT_FALSE(line.contains(QStringLiteral("Error"))) << line.toStdString();
}

// Start-up shows exactly one message box, titled with titleText and holding four CRLF-separated
// lines, before the event loop handles anything.
TEST_F(StartUp, GreetsInTheLogAndShowsTheAboutBoxOnceBeforeAnyEvent) {
    start();
    const auto& shown = platform::dialogs().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::DialogKind::Message);
    EXPECT_EQ(shown[0].title, QStringLiteral("CORVEL - v1.4"));
    // The first of the four lines is not checked here.
    const QStringList about = shown[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(about.size(), 4);
    EXPECT_EQ(about[1], QStringLiteral("A front end for CSpect & HDFMonkey"));
    EXPECT_EQ(about[2], QStringLiteral("Corvel can automatically download all"));
    EXPECT_EQ(about[3], QStringLiteral("required files for launch NextZXOS."));
    // Nothing reached the dispatcher yet: the first size announcement is still queued.
    EXPECT_FALSE(m_state.events.empty());
    // The log holds an empty line, then the title line with the year, then one line each for
    // CSpect and HDF Monkey.
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], QString());
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("CORVEL - v1.4")));
    EXPECT_TRUE(log[1].contains(QStringLiteral("2022")));
    EXPECT_TRUE(log[2].contains(QStringLiteral("CSpect")));
    EXPECT_TRUE(log[3].contains(QStringLiteral("HDF Monkey")));
    EXPECT_NE(window().imageContextMenu(), nullptr);
}

// Closing the window ends runMainLoop, yet only shutDown writes zelt.cfg and returns the exit code
// 0.
TEST_F(StartUp, CloseRequestEndsTheLoopSavesTheSettingsAndExitsWithZero) {
    start();
    const QString settings = startFolder() + QStringLiteral("zelt.cfg");
    // No settings file exists beforehand, so the later exists checks show which of the two calls
    // wrote it.
    ASSERT_FALSE(QFile::exists(settings));
    window().close();
    runMainLoop(m_state);
    EXPECT_FALSE(QFile::exists(settings)) << "the loop itself writes nothing";
    EXPECT_EQ(shutDown(m_state), 0);
    EXPECT_TRUE(QFile::exists(settings));
}

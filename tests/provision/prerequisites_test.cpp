// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/emulator_launch.h"
#include "loopback_server.h"
#include "platform/dialogs.h"
#include "provision/download.h"
#include "provision/prerequisites.h"
#include "provision/unpack_wait.h"
#include "support/app_fixture.h"
#include "ui/busy_window.h"
#include "ui/choice_dialog.h"
#include "ui/operations.h"
#include "ui/status_bar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

using namespace corvel;

namespace {

// This two-line shell script is written wherever a test needs the emulator or the tool to exist as
// a file.
const QByteArray kStandIn = "#!/bin/sh\necho stand-in\n";

// One LoopbackServer is shared by every test of the suite. It is created in SetUpTestSuite and
// deleted in TearDownTestSuite.
class Prerequisites : public test::AppFixture {
protected:
    // The server tree holds three version files (valid, unknown, naming a path) and two emulator
    // archives. The 2_15_01 archive, which the scenarios expect as the default name, lacks
    // CSpect.exe. The tree also holds the tool and image archives for the 2gb size (right member
    // name) and the 4gb size (wrong member name). No 8gb archive is served, so choosing that size
    // gets a 404.
    static void SetUpTestSuite() {
        s_server = new test::LoopbackServer;
        const auto& srv = *s_server;
        // The scenarios expect "Version : CSpect2_19_4_4.zip" from this body, so only the first
        // line counts, its CR is dropped and its dots become underscores.
        srv.serve(QStringLiteral("files/cspectversion.txt"), "2.19.4.4\r\nsecond line\r\n");
        srv.serve(QStringLiteral("files/unknown-version.txt"), "9.9\n");
        srv.serve(QStringLiteral("files/hostile-version.txt"), "/../../../tmp/x.1\n");
        test::makeZip(srv.root() + QStringLiteral("raw/main/cspect/CSpect2_19_4_4.zip"),
                      {{QStringLiteral("CSpect.exe"), kStandIn}});
        test::makeZip(srv.root() + QStringLiteral("raw/main/cspect/CSpect2_15_01.zip"),
                      {{QStringLiteral("readme.txt"), "no emulator here"}});
        srv.serve(QStringLiteral("raw/master/build/hdfmonkey.exe"), kStandIn);
        // A single 1024 KiB FAT image fills both image archives.
        const QByteArray image = test::makeFatImage(1024);
        test::makeZip(srv.root() + QStringLiteral("cspect/cspect-next-2gb.zip"),
                      {{QStringLiteral("cspect-next-2gb.img"), image}});
        test::makeZip(srv.root() + QStringLiteral("cspect/cspect-next-4gb.zip"),
                      {{QStringLiteral("other.img"), image}});
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    // The test stops at once when the server never reported its ports. Each test then starts
    // pointed at the good version file and tool.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(s_server->running());
        pointAt(QStringLiteral("files/cspectversion.txt"),
                QStringLiteral("raw/master/build/hdfmonkey.exe"));
    }
    // The variables are unset so that later tests see whatever the code under test uses without
    // them.
    void TearDown() override {
        for (const char* name : {"CORVEL_VERSION_URL", "CORVEL_EMULATOR_BASE_URL",
                                 "CORVEL_IMAGETOOL_URL", "CORVEL_IMAGE_BASE_URL"})
            qunsetenv(name);
        AppFixture::TearDown();
    }
    // The four variables send every download of the checks to the loopback server. Both base URLs
    // end in '/', so archive names are appended to them directly.
    static void pointAt(const QString& versionPath, const QString& toolPath) {
        qputenv("CORVEL_VERSION_URL", s_server->url(versionPath).toUtf8());
        qputenv("CORVEL_EMULATOR_BASE_URL",
                s_server->url(QStringLiteral("raw/main/cspect/")).toUtf8());
        qputenv("CORVEL_IMAGETOOL_URL", s_server->url(toolPath).toUtf8());
        qputenv("CORVEL_IMAGE_BASE_URL", s_server->url(QStringLiteral("cspect/")).toUtf8());
    }
    // Hidden entries are removed as well, so each scenario starts from an empty start folder.
    void emptyStartFolder() const {
        const QDir folder(startFolder());
        for (const QFileInfo& entry :
             folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }
    static QString url(const char* path) { return s_server->url(QString::fromLatin1(path)); }

    static test::LoopbackServer* s_server;
};

test::LoopbackServer* Prerequisites::s_server = nullptr;

// This is one row of the table: what is present before the run, the answers given, the server
// paths used, and what must hold afterwards.
struct Scenario {
    const char* name;
    bool emulator;
    bool tool;
    bool image;
    std::vector<bool> answers; // to the Yes/No questions, in order
    std::vector<int> tick;     // rows ticked in the size dialog; empty cancels it
    const char* versionPath;
    const char* toolPath;
    // result is the expected return of ensurePrerequisites, and flag is the expected
    // prerequisitesMissing.
    int result;
    int flag;
    QStringList logs;    // each appears, in this order
    QStringList present; // below the start folder after the run
    QStringList absent;
    QString status; // the message field at the end
};

// Every path through the emulator (A), tool (B) and disk-image (C) checks and the cleanup (D).
TEST_F(Prerequisites, EveryPathThroughTheChecks) {
    const char* version = "files/cspectversion.txt";
    const char* tool = "raw/master/build/hdfmonkey.exe";
    const QString emu = url("raw/main/cspect/");
    const QString img = url("cspect/");
    // These two lines follow any emulator download that fails, telling that the emulator is still
    // missing.
    const QStringList emulatorLost = {
        QStringLiteral("Unable to find CSpect.exe in current directory!!"),
        QStringLiteral("Please make sure this program to your CSpect folder.")};
    // In "no version file", the 404 on files/none.txt falls back to CSpect2_15_01.zip, which
    // unpacks without the emulator. In "last ticked size decides", rows 0 and 2 are ticked and the
    // 8gb archive is fetched, so row 2 wins. In "image declined", an empty line must be logged
    // before the message.
    const Scenario scenarios[] = {
        {"all present",
         true,
         true,
         true,
         {},
         {},
         version,
         tool,
         0,
         0,
         {},
         {},
         {QStringLiteral("CSpect2_15_01.zip")},
         QStringLiteral("Waiting")},
        {"emulator fetched and unpacked",
         false,
         true,
         true,
         {true},
         {},
         version,
         tool,
         0,
         0,
         {QStringLiteral("Grabbing version ") + url(version),
          QStringLiteral("Version : CSpect2_19_4_4.zip"),
          QStringLiteral("Downloading ") + emu + QStringLiteral("CSpect2_19_4_4.zip"),
          QStringLiteral("Downloaded CSpect2_19_4_4.zip"),
          QStringLiteral("Extracting CSpect2_19_4_4.zip To current directory...")},
         {QStringLiteral("cspect/CSpect.exe")},
         {},
         QStringLiteral("Done")},
        {"emulator declined: a present tool does not clear the verdict",
         false,
         true,
         true,
         {false},
         {},
         version,
         tool,
         0,
         1,
         {QStringLiteral("CSpect cannot be launched, missing: the emulator (") + startFolder() +
          QStringLiteral("cspect/cspect.exe)")},
         {},
         {QStringLiteral("cspect")},
         QStringLiteral("Waiting")},
        {"no version file: default archive, which lacks the emulator",
         false,
         false,
         true,
         {true, false},
         {},
         "files/none.txt",
         tool,
         0,
         1,
         {QStringLiteral("Version : CSpect2_15_01.zip"),
          QStringLiteral("Downloaded CSpect2_15_01.zip"),
          QStringLiteral("Extracting CSpect2_15_01.zip failed: ") + startFolder() +
              QStringLiteral("cspect/cspect.exe is still missing")},
         {QStringLiteral("CSpect2_15_01.zip")},
         {QStringLiteral("cspect/cspect.exe")},
         QStringLiteral("Extract error!")},
        {"a version naming a path: default archive, nothing written outside",
         false,
         false,
         true,
         {true, false},
         {},
         "files/hostile-version.txt",
         tool,
         0,
         1,
         {QStringLiteral("Version : CSpect2_15_01.zip"),
          QStringLiteral("Downloaded CSpect2_15_01.zip")},
         {QStringLiteral("CSpect2_15_01.zip")},
         {QStringLiteral("cspect/cspect.exe")},
         QStringLiteral("Extract error!")},
        {"emulator archive missing on the server",
         false,
         false,
         true,
         {true, false},
         {},
         "files/unknown-version.txt",
         tool,
         0,
         1,
         QStringList{QStringLiteral("Version : CSpect9_9.zip"),
                     QStringLiteral("Downloading ") + emu +
                         QStringLiteral("CSpect9_9.zip failed: the server answered 404"),
                     QStringLiteral("An error occured trying to download CSpect9_9.zip")} +
             emulatorLost,
         {},
         {QStringLiteral("CSpect9_9.zip")},
         QStringLiteral("Download error!")},
        {"tool fetched",
         true,
         false,
         true,
         {true},
         {},
         version,
         tool,
         0,
         0,
         {QStringLiteral("Downloading ") + url(tool), QStringLiteral("Downloaded hdfmonkey.exe")},
         {QStringLiteral("hdfmonkey/hdfmonkey")},
         {},
         QStringLiteral("Done")},
        {"tool download fails",
         true,
         false,
         true,
         {true},
         {},
         version,
         "raw/none",
         0,
         1,
         {QStringLiteral("Downloading ") + url("raw/none") +
              QStringLiteral(" failed: the server answered 404"),
          QStringLiteral("An error occured trying to download hdfmonkey.exe"),
          QStringLiteral("Unable to find HDFMonkey.exe in current directory!!"),
          QStringLiteral("Please make sure this program to your corvel folder.")},
         {QStringLiteral("hdfmonkey")},
         {QStringLiteral("hdfmonkey/hdfmonkey")},
         QStringLiteral("Download error!")},
        {"tool declined",
         true,
         false,
         true,
         {false},
         {},
         version,
         tool,
         0,
         0,
         {},
         {},
         {QStringLiteral("hdfmonkey")},
         QStringLiteral("Waiting")},
        {"image declined",
         true,
         true,
         false,
         {false},
         {},
         version,
         tool,
         0,
         1,
         {QString(),
          QStringLiteral("You tried to launch CSpect in NextZXOS mode with no disk image file")},
         {},
         {QStringLiteral("img")},
         QStringLiteral("Waiting")},
        {"image size cancelled",
         true,
         true,
         false,
         {true},
         {},
         version,
         tool,
         -2,
         1,
         {},
         {},
         {QStringLiteral("img")},
         QStringLiteral("Waiting")},
        {"image fetched and unpacked",
         true,
         true,
         false,
         {true},
         {0},
         version,
         tool,
         0,
         0,
         {QStringLiteral("Downloading ") + img + QStringLiteral("cspect-next-2gb.zip"),
          QStringLiteral("Downloaded cspect-next-2gb.zip"),
          QStringLiteral("Extracting cspect-next-2gb.zip to cspect-next-2gb.img"),
          QStringLiteral("Please wait! This may take a few minutes"), QStringLiteral("Ready")},
         {QStringLiteral("img/cspect-next-2gb.img")},
         {QStringLiteral("cspect-next-2gb.zip")},
         QStringLiteral("Done")},
        {"last ticked size decides; its archive is missing",
         true,
         true,
         false,
         {true},
         {0, 2},
         version,
         tool,
         0,
         1,
         {QStringLiteral("Downloading ") + img + QStringLiteral("cspect-next-8gb.zip"),
          QStringLiteral("An error occured trying to download the image"),
          QStringLiteral("CSpect cannot be launched, missing: the disk image ()")},
         {},
         {QStringLiteral("cspect-next-8gb.zip"), QStringLiteral("img/cspect-next-8gb.img")},
         QStringLiteral("Download error!")},
        {"image archive without the image",
         true,
         true,
         false,
         {true},
         {1},
         version,
         tool,
         0,
         1,
         {QStringLiteral("Extracting cspect-next-4gb.zip failed: ") + startFolder() +
          QStringLiteral("img/cspect-next-4gb.img is missing")},
         {QStringLiteral("cspect-next-4gb.zip")},
         {QStringLiteral("img/cspect-next-4gb.img")},
         QStringLiteral("Extract error!")},
    };
    // Each scenario rebuilds the state, operations and window from scratch, so no outcome carries
    // into the next row.
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        emptyStartFolder();
        platform::dialogs().clearShown();
        m_state = AppState{};
        m_state.ops = standardOperations();
        start();
        const QString base = m_state.startDir;
        // This comes after start() and overrides the paths that SetUp set with the ones of the
        // row.
        pointAt(QString::fromLatin1(s.versionPath), QString::fromLatin1(s.toolPath));
        // Leftovers of earlier runs that the cleanup removes when nothing is missing.
        for (const char* leftover : {"hdfmonkey.zip", "ver.txt"})
            writeFile(QString::fromLatin1(leftover), "old");
        // The archive named by the fresh state is written too. "all present" expects
        // CSpect2_15_01.zip to be gone afterwards, so a clean run deletes it.
        if (s.emulator) {
            writeFile(QStringLiteral("cspect/CSpect.exe"), kStandIn);
            writeFile(m_state.cspectZip, "old");
        }
        // The file named ".zip" is hidden, and the leftover check below lists hidden files, so a
        // clean run must remove it as well.
        if (s.image)
            writeFile(QStringLiteral(".zip"), "old");
        if (s.tool)
            writeFile(QStringLiteral("hdfmonkey/hdfmonkey"), kStandIn);
        // The image path names a real 256 KiB FAT image, so the image check has something to
        // accept.
        if (s.image)
            m_state.imagePath = writeFile(QStringLiteral("disk.img"), test::makeFatImage(256));
        // The flag is preset to 1 so that a clean run must clear it, not merely leave it
        // untouched.
        m_state.prerequisitesMissing = 1;
        for (bool yes : s.answers)
            platform::dialogs().queueAnswer({yes, QString(), {}});
        // The size dialog is answered by a callback run while it is open: it ticks each row, then
        // accepts. tick is captured by value. With no ticks no answer is queued, which cancels the
        // dialog; "image size cancelled" expects -2.
        if (!s.tick.empty()) {
            const std::vector<int> tick = s.tick;
            platform::dialogs().queueAnswer({false, QString(), [tick] {
                                                 auto* d = ChoiceDialog::current();
                                                 for (int row : tick)
                                                     d->setChosen(row, true);
                                                 d->attemptAccept();
                                                 return 0;
                                             }});
        }
        // The list is cleared again just before the run, so only dialogs shown by
        // ensurePrerequisites are counted.
        platform::dialogs().clearShown();
        const int result = ensurePrerequisites(m_state);

        EXPECT_EQ(result, s.result);
        EXPECT_EQ(m_state.prerequisitesMissing, s.flag);
        // A question asked fewer times than planned leaves an answer pending, so this also catches
        // skipped questions.
        EXPECT_EQ(platform::dialogs().pendingAnswers(), 0u);
        // Every Yes/No question must be titled "ERROR", and there must be exactly one per queued
        // answer.
        std::size_t questions = 0;
        for (const auto& shown : platform::dialogs().shown())
            if (shown.kind == platform::DialogKind::YesNo) {
                EXPECT_EQ(shown.title, QStringLiteral("ERROR"));
                ++questions;
            }
        EXPECT_EQ(questions, s.answers.size());
        const QStringList lines = logLines();
        // This is an ordered subsequence search that starts past the last match. For example,
        // expecting [A, B] in lines [B, A, B] finds A at 1 and B at 2. A miss does not advance the
        // start, so the later lines are still checked.
        qsizetype at = 0;
        for (const QString& expected : s.logs) {
            const qsizetype found = lines.indexOf(expected, at);
            EXPECT_GE(found, 0) << "missing or out of order: " << expected.toStdString();
            at = found < 0 ? at : found + 1;
        }
        for (const QString& name : s.present)
            EXPECT_TRUE(QFileInfo::exists(base + name)) << name.toStdString();
        for (const QString& name : s.absent)
            EXPECT_FALSE(QFileInfo::exists(base + name)) << name.toStdString();
        // After a clean success no zip, .part or ver.txt may remain. After anything else,
        // hdfmonkey.zip must still be there, which shows the cleanup ran only on full success.
        const QStringList leftovers = QDir(base).entryList(
            {QStringLiteral("*.zip"), QStringLiteral("*.part"), QStringLiteral("ver.txt")},
            QDir::Files | QDir::Hidden);
        if (s.flag == 0 && s.result == 0)
            EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(u' ').toStdString();
        else
            EXPECT_TRUE(leftovers.contains(QStringLiteral("hdfmonkey.zip")));
        EXPECT_EQ(window().statusBar()->text(2).toStdString(), s.status.toStdString());
        // A successful run leaves the progress bar at 0 of 1.
        if (s.result == 0) {
            EXPECT_EQ(window().statusBar()->progressValue(1), 0);
            EXPECT_EQ(window().statusBar()->progressMaximum(1), 1);
        }
        // The window must end enabled and without the wait cursor on every path, errors included.
        EXPECT_TRUE(window().isEnabled());
        EXPECT_NE(window().cursor().shape(), Qt::WaitCursor);
        // The window is dropped so that the next start() builds a new one.
        m_state.window.reset();
    }
}

// From an empty start folder, three Yes answers (emulator, tool, image) and size row 0 fetch
// everything. The title comes from the version, the tool is executable, the image path reaches
// both the state and the window, and no "Busy" window stays visible.
TEST_F(Prerequisites, FetchedPiecesAreReadyForUse) {
    start();
    qputenv("CORVEL_VERSION_URL", url("files/cspectversion.txt").toUtf8());
    for (bool yes : {true, true, true})
        platform::dialogs().queueAnswer({yes, QString(), {}});
    platform::dialogs().queueAnswer({false, QString(), [] {
                                         ChoiceDialog::current()->setChosen(0, true);
                                         ChoiceDialog::current()->attemptAccept();
                                         return 0;
                                     }});
    EXPECT_EQ(ensurePrerequisites(m_state), 0);
    EXPECT_EQ(m_state.prerequisitesMissing, 0);
    EXPECT_EQ(m_state.titleText, QStringLiteral("2_19_4_4"));
    EXPECT_EQ(m_state.cspectZip, QStringLiteral("CSpect2_19_4_4.zip"));
    EXPECT_TRUE(QFileInfo(m_state.hdfmonkeyExe).isExecutable());
    const QString image = startFolder() + QStringLiteral("img/cspect-next-2gb.img");
    EXPECT_EQ(m_state.imagePath, image);
    EXPECT_EQ(window().imagePathText(), image);
    EXPECT_TRUE(QFileInfo::exists(startFolder() + QStringLiteral("cspect/CSpect.exe")));
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top->windowTitle() == QStringLiteral("Busy"));
}

// A settings file naming a file outside the start folder as the emulator archive cannot make a
// clean run delete it, nor can a name set by other means; a version file of one endless line is
// read only so far, and gives the default name.
TEST_F(Prerequisites, NothingOutsideTheStartFolderIsDeletedOrReadWhole) {
    // The file sits in the parent of the start folder, and its name carries the process id so that
    // parallel test runs do not share it.
    const QString victimName =
        QStringLiteral("corvel-victim-%1.txt").arg(QCoreApplication::applicationPid());
    const QString victim = QDir(startFolder() + QStringLiteral("..")).absoluteFilePath(victimName);
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The settings file and both programs are in place before start(), so the first run finds
    // nothing missing and goes straight to the cleanup.
    writeFile(QStringLiteral("zelt.cfg"), "cspect=../" + victimName.toUtf8() + "\r\n");
    writeFile(QStringLiteral("cspect/CSpect.exe"), kStandIn);
    writeFile(QStringLiteral("hdfmonkey/hdfmonkey"), kStandIn);
    start();
    m_state.imagePath = writeFile(QStringLiteral("disk.img"), "x");
    EXPECT_EQ(ensurePrerequisites(m_state), 0);
    EXPECT_EQ(m_state.prerequisitesMissing, 0);
    // The second run gets the outside name directly in the state instead of from the settings
    // file.
    m_state.cspectZip = QStringLiteral("../") + victimName;
    EXPECT_EQ(ensurePrerequisites(m_state), 0);
    EXPECT_TRUE(QFile::exists(victim));
    QFile::remove(victim);

    // The body is 1048576 bytes of '7' with no line break. Removing CSpect.exe and answering Yes
    // makes the check fetch it, and its result is not checked, only the name logged.
    s_server->serve(QStringLiteral("files/endless-version.txt"), QByteArray(1 << 20, '7'));
    qputenv("CORVEL_VERSION_URL", url("files/endless-version.txt").toUtf8());
    QFile::remove(startFolder() + QStringLiteral("cspect/CSpect.exe"));
    platform::dialogs().queueAnswer({true, QString(), {}});
    ensurePrerequisites(m_state);
    EXPECT_TRUE(logLines().contains(QStringLiteral("Version : CSpect2_15_01.zip")));
}

// While an archive unpacks, the status bar and the busy window show how far it got, as for a
// download; the bar ends full.
TEST_F(Prerequisites, UnpackShowsItsProgress) {
    start();
    // A gigabyte of zeros takes the unpack several rounds of the wait even on a fast machine.
    const QString zip = startFolder() + QStringLiteral("big.zip");
    // The script writes big.zip holding big.img, sized by its last argument.
    ASSERT_TRUE(test::runProgram(QStringLiteral("python3"),
                                 {QStringLiteral(CORVEL_ZEROS_ZIP_SCRIPT), zip,
                                  QStringLiteral("big.img"), QStringLiteral("1024")}));
    BusyWindow busy;
    busy.showOnTop();
    QStringList seen;
    // Samples pair the status text with the busy label, split by '|'. The 5 ms timer can only fire
    // while unpackWithProgress keeps the event loop turning.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { seen << window().statusBar()->text(2) + u'|' + busy.label()->text(); });
    sampler.start(5);
    const auto result =
        unpackWithProgress(m_state, zip, startFolder() + QStringLiteral("img/"), &busy);
    sampler.stop();
    ASSERT_TRUE(result.ok()) << result.message().toStdString();
    // The backreference \1 requires both places to show the same percent in one sample. At least
    // two distinct percents prove that the progress moved during the unpack.
    const QRegularExpression shown(
        QStringLiteral("^Extracting\\.\\.\\. (\\d+)%\\|Please wait \\.\\. Extracting \\1%$"));
    QStringList percents;
    for (const QString& sample : seen)
        if (const auto match = shown.match(sample); match.hasMatch())
            percents << match.captured(1);
    percents.removeDuplicates();
    EXPECT_GE(percents.size(), 2) << seen.join(u'\n').toStdString();
    EXPECT_EQ(window().statusBar()->progressValue(1), 1);
    EXPECT_EQ(window().statusBar()->progressMaximum(1), 1);
}

TEST_F(Prerequisites, BlankInImagePathIsReportedAndBlocksTheLaunch) {
    start();
    // The quotes around the path do not hide its blank from the check.
    m_state.imagePath = u'"' + writeFile(QStringLiteral("my disk.img"), "x") + u'"';
    writeFile(QStringLiteral("cspect/CSpect.exe"), kStandIn);
    writeFile(QStringLiteral("hdfmonkey/hdfmonkey"), kStandIn);
    platform::dialogs().clearShown();
    // The blank is reported through a single message dialog, with a worked example in the log. The
    // check still returns 0, but it leaves the flag at 1.
    EXPECT_EQ(ensurePrerequisites(m_state), 0);
    EXPECT_EQ(m_state.prerequisitesMissing, 1);
    ASSERT_EQ(platform::dialogs().shown().size(), 1u);
    EXPECT_EQ(platform::dialogs().shown()[0].kind, platform::DialogKind::Message);
    EXPECT_EQ(platform::dialogs().shown()[0].text,
              QStringLiteral(
                  "Error! You have a space in your file / path name! Please do not use spaces!"));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Do use     eg : D:\\My_Stuff\\Files\\IMG\\this_is_the_file.img")));
}

// Closing the main window while the image size is asked cancels the question, and the close
// then ends the main loop like any other: nothing is downloaded or launched.
TEST_F(Prerequisites, ClosingTheMainWindowCancelsTheSizeQuestionAndEndsTheProgram) {
    start();
    writeFile(QStringLiteral("cspect/CSpect.exe"), kStandIn);
    writeFile(QStringLiteral("hdfmonkey/hdfmonkey"), kStandIn);
    // The first Yes agrees to make an image. The callback closes the main window while the size
    // dialog is open and records whether the dialog is still shown afterwards.
    platform::dialogs().queueAnswer({true, QString(), {}});
    bool openAfterClose = true;
    platform::dialogs().queueAnswer({false, QString(), [&] {
                                         window().windowHandle()->close();
                                         openAfterClose = ChoiceDialog::current()->isVisible();
                                         return 0;
                                     }});
    // Before the click, the main loop is still running.
    ASSERT_TRUE(dispatchPending());
    // The click drives the launch path, which runs the checks and asks both questions.
    static_cast<QPushButton*>(window().control(ControlId::LaunchButton))->click();
    EXPECT_FALSE(dispatchPending()) << "the close request reaches the main loop";
    EXPECT_FALSE(openAfterClose);
    EXPECT_EQ(platform::dialogs().pendingAnswers(), 0u);
    EXPECT_EQ(m_state.prerequisitesMissing, 1);
    // No img folder means that no image download or unpack began.
    EXPECT_FALSE(QFileInfo::exists(startFolder() + QStringLiteral("img")));
    for (const QString& line : logLines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("Launching"))) << line.toStdString();
}

// Lines of the log that start with the text.
QStringList linesStartingWith(const QStringList& lines, const QString& start) {
    // The order of the log is kept.
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(start))
            found << line;
    return found;
}

// Links below the start folder: an unpack must never leave one.
QStringList linksBelow(const QString& folder) {
    // System is included so that special entries, such as the device files of the "device" kind,
    // are listed too.
    QStringList links;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            links << info.filePath();
    }
    return links;
}

// A disk-image archive that must be refused ends in "Extract error!" with the reason in the log:
// no "Ready", no image path, no launch, and nothing outside the start folder changes.
TEST_F(Prerequisites, RefusedImageArchivesEndTheInstallWithoutALaunch) {
    // Each kind builds its own archive, which names the victim path, in its own server folder. The
    // file outside is rewritten to "precious" before every round, so a change in any round is
    // caught in that round.
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.txt"));
    const char* kinds[] = {"link-file", "link-folder", "climb", "absolute",
                           "device",    "bad-crc",     "cut"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        QFile precious(victim);
        ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
        precious.write("precious");
        precious.close();
        const QString base = QStringLiteral("hostile/") + QString::fromLatin1(kind) + u'/';
        QDir().mkpath(s_server->root() + base);
        // The archive carries the right member name, so only its hostile content can make the
        // unpack fail.
        ASSERT_TRUE(test::runProgram(
            QStringLiteral("python3"),
            {QStringLiteral(CORVEL_HOSTILE_ZIP_SCRIPT),
             s_server->root() + base + QStringLiteral("cspect-next-2gb.zip"),
             QString::fromLatin1(kind), QStringLiteral("cspect-next-2gb.img"), victim}));
        emptyStartFolder();
        m_state = AppState{};
        m_state.ops = standardOperations();
        start();
        // Only the image base is redirected per kind. The other URLs stay as SetUp set them.
        qputenv("CORVEL_IMAGE_BASE_URL", s_server->url(base).toUtf8());
        writeFile(QStringLiteral("cspect/CSpect.exe"), kStandIn);
        writeFile(QStringLiteral("hdfmonkey/hdfmonkey"), kStandIn);
        platform::dialogs().queueAnswer({true, QString(), {}});
        platform::dialogs().queueAnswer({false, QString(), [] {
                                             ChoiceDialog::current()->setChosen(0, true);
                                             ChoiceDialog::current()->attemptAccept();
                                             return 0;
                                         }});
        // launchNextZXOS runs the whole path from the checks to the launch, so a refused archive
        // must stop it before "Launching CSpect".
        launchNextZXOS(m_state);

        const QStringList lines = logLines();
        EXPECT_EQ(
            linesStartingWith(lines, QStringLiteral("Extracting cspect-next-2gb.zip failed: "))
                .size(),
            1)
            << lines.join(u'\n').toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("Ready")));
        EXPECT_TRUE(linesStartingWith(lines, QStringLiteral("Launching CSpect")).isEmpty());
        EXPECT_EQ(window().statusBar()->text(2), QStringLiteral("Extract error!"));
        EXPECT_EQ(m_state.prerequisitesMissing, 1);
        EXPECT_TRUE(m_state.imagePath.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(startFolder() + QStringLiteral("img/cspect-next-2gb.img")));
        // No link of any kind may be left anywhere below the start folder.
        EXPECT_TRUE(linksBelow(startFolder()).isEmpty());
        ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
        EXPECT_EQ(precious.readAll(), "precious");
        precious.close();
        // Nothing beside victim.txt may appear in the outside folder.
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("victim.txt")});
        EXPECT_TRUE(window().isEnabled());
        m_state.window.reset();
    }
}

// Servers that stall end in the check's own failure paths: a version file that stops half-way
// gives the default archive name, a HEAD request never answered gives no length, and an archive
// that stops half-way is a failed download. Nothing is left half-written.
TEST_F(Prerequisites, StalledServersEndInTheFailurePaths) {
    // Transfer limits are set for this test and put back by setTransferLimits({}) at its end.
    setTransferLimits({1, 600});
    start();
    // Both the version file and the emulator archive come from stall-body routes. The half-read
    // version gives the default name, and that archive's download then stalls too. The tool and
    // the image are present, so only the emulator question is asked.
    qputenv("CORVEL_VERSION_URL", url("stall-body/cspectversion.txt").toUtf8());
    qputenv("CORVEL_EMULATOR_BASE_URL", url("stall-body/").toUtf8());
    writeFile(QStringLiteral("hdfmonkey/hdfmonkey"), kStandIn);
    m_state.imagePath = writeFile(QStringLiteral("disk.img"), "x");
    platform::dialogs().queueAnswer({true, QString(), {}});
    EXPECT_EQ(ensurePrerequisites(m_state), 0);
    QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Version : CSpect2_15_01.zip")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("An error occured trying to download CSpect2_15_01.zip")));
    EXPECT_EQ(m_state.prerequisitesMissing, 1);
    // A failed download leaves no .part file in the start folder.
    EXPECT_TRUE(QDir(startFolder()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());

    // The HEAD request of the emulator archive is never answered; its body is served.
    qputenv("CORVEL_VERSION_URL", url("files/cspectversion.txt").toUtf8());
    // The emulator base is redirected to the stall-head route. The download succeeds without a
    // length, unpacks, and clears the flag.
    qputenv("CORVEL_EMULATOR_BASE_URL", url("stall-head/raw/main/cspect/").toUtf8());
    platform::dialogs().queueAnswer({true, QString(), {}});
    EXPECT_EQ(ensurePrerequisites(m_state), 0);
    lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Downloaded CSpect2_19_4_4.zip")));
    EXPECT_EQ(m_state.prerequisitesMissing, 0);
    EXPECT_TRUE(QFileInfo::exists(startFolder() + QStringLiteral("cspect/CSpect.exe")));
    setTransferLimits({});
}

} // namespace

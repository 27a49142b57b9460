// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"
#include "core/startup.h"
#include "platform/dialogs.h"
#include "platform/widgets/requester_run.h"
#include "support/app_fixture.h"

#include <csignal>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sys/resource.h>

using namespace corvel;
using corvel::test::AppFixture;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a settings file should leave behind; a field a row leaves out keeps its start-up default.
struct ReadCase {
    const char* name;
    QByteArray file;
    const char* imagePath = "";
    const char* cspectZip = "CSpect2_15_01.zip";
    const char* esc = "0";
    const char* custom = "";
    int screen = 1, sound = 0, vsync = 0, hertz = 0, joy = 0;
    bool customVisible = false;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << c.name;
}

const ReadCase ReadCases[] = {
    {.name = "AnyOrder",
     .file = "esc=1\r\nsound=1\r\nhdffile=\"/x/a.img\"\r\nscreensize=0\r\n",
     .imagePath = "\"/x/a.img\"",
     .esc = "1",
     .screen = 0,
     .sound = 1},
    {.name = "LaterLineWins", .file = "sound=1\nsound=0\njoy=1\n", .sound = 0, .joy = 1},
    {.name = "MissingKeysKeepDefaults",
     .file = "cspect=Other.zip\rnothing here\r",
     .cspectZip = "Other.zip"},
    {.name = "BlankBeforeKeyShiftsTheValue", .file = " sound=1\n", .sound = 0},
    {.name = "IntegerForms",
     .file = "sound=$1\nvsync=%10\njoy=abc\nhertz= \t+1\nscreensize=$2\n",
     .screen = 2,
     .sound = 1,
     .vsync = -1,
     .hertz = 1,
     .joy = 0},
    {.name = "OutOfRangeAndHugeLeaveNoSelection",
     .file = "screensize=4\nsound=-%1\nvsync=99999999999999999999\n",
     .screen = -1,
     .sound = -1,
     .vsync = -1},
    {.name = "CustomKeepsItsOwnEquals",
     .file = "custom=run a=b c==d\n",
     .custom = "run a=b c==d",
     .customVisible = true},
    {.name = "ValueHoldingAnEarlierKey", .file = "custom=echo sound=1\n", .sound = 0},
    {.name = "EmptyCustomAsEverySaveWritesItHidesTheButton",
     .file = "custom=\n",
     .customVisible = false},
    {.name = "ByteOrderMarkSkipped",
     .file = "\xEF\xBB\xBFsound=1\r\nesc=1\r\n",
     .esc = "1",
     .sound = 1},
};

class SettingsRead : public AppFixture, public ::testing::WithParamInterface<ReadCase> {};

class Settings : public AppFixture {
protected:
    QString settingsPath() const { return startFolder() + QStringLiteral("zelt.cfg"); }
    void clickConfig() {
        static_cast<QPushButton*>(window().control(ControlId::ConfigButton))->click();
        dispatchPending();
    }
};

} // namespace

TEST_P(SettingsRead, ReadsEachLineByItsFirstKey) {
    const ReadCase& c = GetParam();
    writeFile(QStringLiteral("zelt.cfg"), c.file);
    start();
    const MainWindowPort& w = *m_state.window;
    EXPECT_EQ(m_state.imagePath, QString::fromUtf8(c.imagePath));
    EXPECT_EQ(m_state.cspectZip, QString::fromUtf8(c.cspectZip));
    EXPECT_EQ(m_state.escSetting, QString::fromUtf8(c.esc));
    EXPECT_EQ(m_state.customCommand, QString::fromUtf8(c.custom));
    EXPECT_EQ(w.comboIndex(ControlId::ScreenSizeCombo), c.screen);
    EXPECT_EQ(w.comboIndex(ControlId::SoundCombo), c.sound);
    EXPECT_EQ(w.comboIndex(ControlId::VsyncCombo), c.vsync);
    EXPECT_EQ(w.comboIndex(ControlId::HertzCombo), c.hertz);
    EXPECT_EQ(w.comboIndex(ControlId::JoystickCombo), c.joy);
    EXPECT_EQ(w.launchCustomVisible(), c.customVisible);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsRead, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The emulator archive's name is joined to the start folder and deleted by the cleanup: only a
// plain file name is taken, anything else leaves the default standing.
TEST_F(Settings, CspectTakesOnlyAPlainFileName) {
    const char* refused[] = {"../victim.txt", "/etc/passwd", "sub/x.zip", "a\\b.zip", "C:x.zip",
                             "\"q\".zip",     ".",           "..",        "",         "tab\tx.zip"};
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        writeFile(QStringLiteral("zelt.cfg"), QByteArray("cspect=") + value + "\r\n");
        start();
        EXPECT_EQ(m_state.cspectZip, QStringLiteral("CSpect2_15_01.zip"));
        m_state.window.reset();
    }
    writeFile(QStringLiteral("zelt.cfg"), "cspect=CSpect 3.0 (beta).zip\r\n");
    start();
    EXPECT_EQ(m_state.cspectZip, QStringLiteral("CSpect 3.0 (beta).zip"));
}

TEST_F(Settings, ExplorePathOpensTheFolder) {
    writeFile(QStringLiteral("sub/a.txt"), "a");
    writeFile(QStringLiteral("zelt.cfg"), "explorepath=" + startFolder().toUtf8() + "sub/\r\n");
    start();
    EXPECT_EQ(m_state.explorePath, startFolder() + QStringLiteral("sub/"));
    EXPECT_EQ(m_state.window->explorerFolder(), startFolder() + QStringLiteral("sub/"));
}

TEST_F(Settings, SavesTenCrLfLinesAndReadsThemBack) {
    start();
    MainWindowPort& w = *m_state.window;
    m_state.imagePath = QStringLiteral("\"/x/my \"disk\".img\"");
    m_state.customCommand = QStringLiteral("tool --go=fast");
    m_state.escSetting = QStringLiteral("1");
    m_state.cspectZip = QStringLiteral("CSpect9.zip");
    w.setComboIndex(ControlId::ScreenSizeCombo, 7);
    w.setComboIndex(ControlId::SoundCombo, 1);
    w.setComboIndex(ControlId::JoystickCombo, 1);
    ASSERT_TRUE(saveSettings(m_state).ok());
    const QByteArray expected = "hdffile=\"/x/my \"disk\".img\"\r\n"
                                "explorepath=" +
                                startFolder().toUtf8() +
                                "\r\n"
                                "screensize=-1\r\nsound=1\r\nvsync=0\r\nhertz=0\r\njoy=1\r\n"
                                "cspect=CSpect9.zip\r\ncustom=tool --go=fast\r\nesc=1\r\n";
    EXPECT_EQ(readAll(settingsPath()), expected);

    m_state.imagePath.clear();
    m_state.customCommand.clear();
    w.setComboIndex(ControlId::SoundCombo, 0);
    ASSERT_TRUE(loadSettings(m_state).ok());
    EXPECT_EQ(m_state.imagePath, QStringLiteral("\"/x/my \"disk\".img\""));
    EXPECT_EQ(m_state.customCommand, QStringLiteral("tool --go=fast"));
    EXPECT_EQ(w.comboIndex(ControlId::SoundCombo), 1);
    EXPECT_EQ(w.comboIndex(ControlId::ScreenSizeCombo), -1);
    EXPECT_TRUE(w.launchCustomVisible());
}

TEST_F(Settings, ClosingTheWindowWritesTheFile) {
    start();
    m_state.window->setComboIndex(ControlId::HertzCombo, 1);
    window().close();
    runMainLoop(m_state);
    shutDown(m_state);
    EXPECT_TRUE(readAll(settingsPath()).contains("\r\nhertz=1\r\n"));
}

// A write that fails part-way (here: the file-size limit) is an Io error naming the file, and
// leaves the old file whole and no temporary file behind.
TEST_F(Settings, FailedSaveLeavesThePreviousFileWhole) {
    const QByteArray previous = "sound=1\r\nesc=1\r\ncustom=keep me\r\n";
    writeFile(QStringLiteral("zelt.cfg"), previous);
    start();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status saved = saveSettings(m_state);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.kind(), ErrorKind::Io);
    EXPECT_TRUE(saved.message().startsWith(settingsPath())) << saved.message().toStdString();
    EXPECT_EQ(readAll(settingsPath()), previous);
    EXPECT_EQ(QDir(startFolder()).entryList({QStringLiteral("zelt.cfg*")}, QDir::Files),
              QStringList{QStringLiteral("zelt.cfg")});
}

// A settings file that is there but cannot be read (here a folder of that name) is no silent
// fallback: start-up and the reload after "CFG" log why, the defaults stand, and the save that
// would replace it fails instead of reporting success.
TEST_F(Settings, AnUnreadableFileIsLoggedAndNotReplaced) {
    ASSERT_TRUE(QDir(startFolder()).mkdir(QStringLiteral("zelt.cfg")));
    start();
    const auto failures = [this] {
        return logLines().filter(QStringLiteral("Reading the settings failed: zelt.cfg"));
    };
    EXPECT_EQ(failures().size(), 1) << logLines().join(u'\n').toStdString();
    EXPECT_EQ(m_state.window->comboIndex(ControlId::ScreenSizeCombo), 1);
    EXPECT_EQ(saveSettings(m_state).kind(), ErrorKind::Io);
    qputenv("CORVEL_EDITOR", "true");
    clickConfig();
    qunsetenv("CORVEL_EDITOR");
    EXPECT_EQ(logLines().filter(QStringLiteral("Saving the settings failed: ")).size(), 1);
    EXPECT_EQ(failures().size(), 2);
    EXPECT_TRUE(QFileInfo(settingsPath()).isDir());
}

// The outside editor removes the "custom=" line and changes a combo: the reload applies what is
// there and hides the button, while the command itself stays for the next save.
TEST_F(Settings, ConfigButtonSavesEditsInTheOutsideEditorAndReloads) {
    writeFile(QStringLiteral("zelt.cfg"), "custom=make it\r\n");
    const QString editor = writeFile(QStringLiteral("edit.sh"),
                                     "#!/bin/sh\nsed -i -e 's/^sound=0/sound=1/' -e '/^custom=/d' "
                                     "-e 's/^hdffile=.*/hdffile=other.img/' \"$1\"\n");
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    start();
    ASSERT_TRUE(m_state.window->launchCustomVisible());
    qputenv("CORVEL_EDITOR", editor.toUtf8());
    clickConfig();
    qunsetenv("CORVEL_EDITOR");
    EXPECT_EQ(m_state.window->comboIndex(ControlId::SoundCombo), 1);
    EXPECT_FALSE(m_state.window->launchCustomVisible());
    EXPECT_EQ(m_state.customCommand, QStringLiteral("make it"));
    EXPECT_EQ(m_state.imagePath, QStringLiteral("other.img"));
    EXPECT_EQ(m_state.window->imagePathText(), QString()) << "the field keeps its earlier text";
    ASSERT_TRUE(saveSettings(m_state).ok());
    EXPECT_TRUE(readAll(settingsPath()).contains("\r\ncustom=make it\r\n"));
}

// Without an outside editor the built-in one opens modally on the file; a person edits, saves
// with Ctrl+S and closes it, and only then are the settings read back. A terminal editor in VISUAL
// is not taken.
TEST_F(Settings, ConfigButtonWithTheBuiltInEditor) {
    qunsetenv("CORVEL_EDITOR");
    qputenv("VISUAL", "vi");
    start();
    QString title;
    bool modal = false;
    bool savedByKey = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* editor = platform::openRequester();
        if (editor == nullptr || editor->objectName() != QStringLiteral("textEditor"))
            return;
        // Keys go where the focus is, so the editor is first the window that has it.
        if (QApplication::activeWindow() != editor) {
            editor->activateWindow();
            return;
        }
        poll.stop();
        title = editor->windowTitle();
        modal = !window().isEnabled();
        auto* text = editor->findChild<QPlainTextEdit*>(QStringLiteral("textEditorText"));
        text->setPlainText(
            text->toPlainText().replace(QStringLiteral("esc=0"), QStringLiteral("esc=1")));
        // Saved by its key, as a person at the keyboard does.
        text->setFocus();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : text, Qt::Key_S, Qt::ControlModifier);
        savedByKey = readAll(settingsPath()).contains("\r\nesc=1\r\n");
        // A second edit, typed and left unsaved: closing asks, and the answer Yes saves it.
        const QString edited =
            text->toPlainText().replace(QStringLiteral("sound=0"), QStringLiteral("sound=1"));
        text->selectAll();
        text->insertPlainText(edited);
        platform::DialogAnswer yes;
        yes.yes = true;
        platform::dialogs().queueAnswer(yes);
        editor->findChild<QPushButton*>(QStringLiteral("textEditorClose"))->click();
    });
    poll.start(10);
    clickConfig();
    qunsetenv("VISUAL");
    EXPECT_EQ(title, settingsPath());
    EXPECT_TRUE(modal);
    EXPECT_TRUE(savedByKey);
    EXPECT_EQ(m_state.escSetting, QStringLiteral("1"));
    EXPECT_EQ(m_state.window->comboIndex(ControlId::SoundCombo), 1);
    const QByteArray saved = readAll(settingsPath());
    EXPECT_TRUE(saved.endsWith("\r\nesc=1\r\n"));
    EXPECT_EQ(saved.count("\r\n"), 10);
}

// The outside editor runs as a child the window waits on: meanwhile the window repaints on
// request and takes no input. The stand-in holds until the test lets it go, and gives up on its
// own after a while, so a window that never gets the chance fails instead of hanging.
TEST_F(Settings, WhileTheOutsideEditorRunsTheWindowStillPaints) {
    const QString started = startFolder() + QStringLiteral("editing");
    const QString release = startFolder() + QStringLiteral("release");
    const QString editor = writeFile(
        QStringLiteral("slow-editor.sh"),
        "#!/bin/sh\n: > '" + started.toUtf8() + "'\nn=0\nwhile [ ! -e '" + release.toUtf8() +
            "' ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done\n");
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    start();
    QWidget* main = window().widget();
    int paints = 0;
    bool asked = false;
    bool inputBlocked = false;
    QImage grabbed;
    struct PaintCounter final : QObject {
        int* count;
        bool* armed;
        bool eventFilter(QObject*, QEvent* event) override {
            if (*armed && event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    counter.armed = &asked;
    main->installEventFilter(&counter);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!QFile::exists(started))
            return;
        if (!asked) {
            inputBlocked = !main->isEnabled();
            asked = true;
            main->update();
        } else if (paints > 0) {
            poll.stop();
            grabbed = main->grab().toImage();
            QFile(release).open(QIODevice::WriteOnly);
        }
    });
    poll.start(20);
    qputenv("CORVEL_EDITOR", editor.toUtf8());
    clickConfig();
    qunsetenv("CORVEL_EDITOR");
    EXPECT_GT(paints, 0);
    EXPECT_FALSE(grabbed.isNull());
    EXPECT_TRUE(inputBlocked);
    EXPECT_TRUE(QFile::exists(release)) << "the editor was let go, not given up";
    EXPECT_TRUE(main->isEnabled()) << "input comes back when the editor has closed";
}

// An editor that cannot be started says so in one line and the built-in one opens instead.
TEST_F(Settings, AnUnstartableEditorFallsBackToTheBuiltInOne) {
    start();
    bool builtInOpened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* editor = platform::openRequester();
        if (editor == nullptr || editor->objectName() != QStringLiteral("textEditor"))
            return;
        poll.stop();
        builtInOpened = true;
        editor->findChild<QPushButton*>(QStringLiteral("textEditorClose"))->click();
    });
    poll.start(10);
    qputenv("CORVEL_EDITOR", "no-such-editor --wait");
    clickConfig();
    qunsetenv("CORVEL_EDITOR");
    EXPECT_TRUE(builtInOpened);
    const QStringList lines = logLines().filter(QStringLiteral("no-such-editor"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("The editor could not be started: "
                                                   "no-such-editor: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("; the built-in editor opens instead")));
}

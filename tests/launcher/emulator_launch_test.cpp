// SPDX-License-Identifier: GPL-3.0-or-later
#include "launch_fixture.h"
#include "launcher/emulator_launch.h"
#include "platform/dialogs.h"
#include "ui/pc_explorer.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace corvel;
using corvel::test::LaunchFixture;

namespace {

using EmulatorLaunch = LaunchFixture;

// Fixed boot arguments that follow the options; the image path is appended straight after -mmc=,
// as stored.
const QString BootArguments = QStringLiteral(" -r -basickeys -tv -zxnext -nextrom -brk -mmc=");

// One row per case holds combo indices, the esc setting and the expected options text. The screen
// piece is -w plus index + 1 with a trailing blank: index 1 gives -w2, and index 4, unselected,
// gives -w0. Each further option adds a leading blank, hence "-w2  -joy". Only an esc setting of
// exactly "1" adds -esc, so "0", "" and "1 " add nothing.
struct OptionCase {
    int screen, joystick, sound, vsync, hertz;
    const char* esc;
    const char* options;
};

// Settings may hold indices outside a combo's entries (screen 4 here): that combo then has no
// selection and the screen piece reads index -1.
const OptionCase OptionCases[] = {
    {1, 0, 0, 0, 0, "0", "-w2 "},         {0, 0, 0, 0, 0, "0", "-w1 "},
    {4, 0, 0, 0, 0, "0", "-w0 "},         {2, 1, 1, 1, 1, "1", "-w3  -joy -sound -vsync -60 -esc"},
    {1, 1, 0, 0, 0, "0", "-w2  -joy"},    {1, 0, 1, 0, 0, "", "-w2  -sound"},
    {1, 0, 0, 1, 0, "1 ", "-w2  -vsync"}, {1, 0, 0, 0, 1, "0", "-w2  -60"},
    {1, 0, 0, 0, 0, "1", "-w2  -esc"},
};

// Splits on blanks and drops empty parts, so the double blanks in the options make no empty
// arguments. It mirrors argv only for paths without blanks.
QStringList argvOf(const QString& line) {
    return line.split(u' ', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(EmulatorLaunch, LaunchButtonComposesTheOptionsAndStartsTheEmulatorOnTheImage) {
    for (const OptionCase& c : OptionCases) {
        SCOPED_TRACE(c.options);
        MainWindowPort& w = *m_state.window;
        w.setComboIndex(ControlId::ScreenSizeCombo, c.screen);
        w.setComboIndex(ControlId::JoystickCombo, c.joystick);
        w.setComboIndex(ControlId::SoundCombo, c.sound);
        w.setComboIndex(ControlId::VsyncCombo, c.vsync);
        w.setComboIndex(ControlId::HertzCombo, c.hertz);
        m_state.escSetting = QString::fromLatin1(c.esc);
        // Removing the record first makes recordedArgs wait for this click's record instead of
        // reading the previous case's.
        removeRecord(QString::fromLatin1(EmulatorRecord));

        clickButton(ControlId::LaunchButton);

        const QString options = QString::fromLatin1(c.options);
        EXPECT_EQ(buildEmulatorOptions(m_state).text(), options);
        ASSERT_FALSE(launchLines().isEmpty());
        // The log line shows the image path as stored, quotes and all, while the argv below
        // carries the bare file path.
        EXPECT_EQ(launchLines().last(), QStringLiteral("Launching CSpect ") + options +
                                            BootArguments + m_state.imagePath);
        EXPECT_EQ(recordedArgs(QString::fromLatin1(EmulatorRecord)),
                  argvOf(options + BootArguments + imageFile()));
    }
}

TEST_F(EmulatorLaunch, ImagePathIsAppendedExactlyAsStored) {
    const QString bare = imageFile();
    for (const QString& stored : {u'"' + bare + u'"', bare}) {
        SCOPED_TRACE(stored.toStdString());
        m_state.imagePath = stored;
        removeRecord(QString::fromLatin1(EmulatorRecord));
        clickButton(ControlId::LaunchButton);
        // With the default combos the options are just "-w2 ", so a double blank comes before -r.
        EXPECT_EQ(launchLines().last(),
                  QStringLiteral("Launching CSpect -w2 ") + BootArguments + stored);
        const QStringList args = recordedArgs(QString::fromLatin1(EmulatorRecord));
        ASSERT_FALSE(args.isEmpty());
        EXPECT_EQ(args.last(), QStringLiteral("-mmc=") + bare);
    }
}

// Quotes and shell characters in the image's name reach the emulator inside its one argument.
TEST_F(EmulatorLaunch, AnImagePathWithQuotesAndShellCharactersStaysOneArgument) {
    // The name holds double quotes, a $(...) substitution and backticks.
    const QString odd = writeFile(QStringLiteral("img/dq\"x\"$(touch_P)`q`.img"), "x");
    m_state.imagePath = u'"' + odd + u'"';
    removeRecord(QString::fromLatin1(EmulatorRecord));
    clickButton(ControlId::LaunchButton);
    EXPECT_EQ(launchLines().last(),
              QStringLiteral("Launching CSpect -w2 ") + BootArguments + m_state.imagePath);
    const QStringList args = recordedArgs(QString::fromLatin1(EmulatorRecord));
    ASSERT_FALSE(args.isEmpty());
    EXPECT_EQ(args.last(), QStringLiteral("-mmc=") + odd);
    // touch_P is absent from the start folder, which shows that no shell ever evaluated the name.
    EXPECT_TRUE(QDir(startFolder()).entryList({QStringLiteral("touch_P")}).isEmpty());
}

namespace {

// A folder of programs shown in the explorer; a double-click on a row is the user's. The
// folder's name holds a blank and an apostrophe, as a user's folders do.
class NexDoubleClick : public LaunchFixture {
protected:
    // Upper- and lower-case .nex names, a file that is not a program, a non-ASCII name, and one
    // with an apostrophe and double quotes. All sit in a folder whose own name has a blank and an
    // apostrophe.
    void SetUp() override {
        LaunchFixture::SetUp();
        for (const char* name :
             {"GAME.NEX", "demo.nex", "notes.txt", "Ünïcode ñame.nex", "it's \"quoted\".nex"})
            writeFile(QStringLiteral("my games/it's here/") + QString::fromUtf8(name), "x");
        m_state.window->setExplorerText(folder());
        // The opener records its arguments, so a test can tell which program a double-click chose.
        useRecordingOpener();
    }

    QString folder() const { return startFolder() + QStringLiteral("my games/it's here/"); }

    void doubleClick(const QString& name) {
        PcExplorer& explorer = *window().pcExplorer();
        int row = -1;
        for (int i = 0; i < explorer.entryCount(); ++i) {
            if (explorer.entryName(i) == name)
                row = i;
        }
        // A failed ASSERT in this void helper returns from the helper only; the calling test goes
        // on.
        ASSERT_GE(row, 0) << name.toStdString();
        // Scrolling first keeps the row inside the viewport, so visualRect gives a point the
        // clicks can hit.
        explorer.scrollTo(explorer.model()->index(row, 0));
        const QRect rect = explorer.visualRect(explorer.model()->index(row, 0));
        // A person's double-click presses first, which selects the row.
        QTest::mouseClick(explorer.viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(explorer.viewport(), Qt::LeftButton, {}, rect.center());
        // Runs the work the double-click queued before the test inspects the results.
        dispatchPending();
    }
};

} // namespace

// The emulator gets the start folder as its card folder and the program as an argument of its
// own, whole, naming a file the .NET runtime finds.
TEST_F(NexDoubleClick, NexFileInAnyLetterCaseRunsInTheEmulatorWithItsOutputLogged) {
    for (const QString& name : {QStringLiteral("GAME.NEX"), QStringLiteral("demo.nex"),
                                QStringLiteral("Ünïcode ñame.nex")}) {
        SCOPED_TRACE(name.toStdString());
        removeRecord(QString::fromLatin1(EmulatorRecord));
        doubleClick(name);
        const QString path = folder() + name;
        // Unlike the Launch button, a double-click passes -brk -zxnext -mmc=./ and the program
        // path. The path is quoted in the log line only.
        const QString launching =
            QStringLiteral("Launching CSpect -w2  -brk -zxnext -mmc=./ \"") + path + u'"';
        const QStringList log = logLines();
        // The log accumulates over the loop, so the last occurrence belongs to this iteration.
        const qsizetype at = log.lastIndexOf(launching);
        ASSERT_GE(at, 0);
        // The emulator has ended when the launch returns: its lines follow the launch line.
        EXPECT_EQ(log.mid(at + 1), (QStringList{QStringLiteral("stand-in started"),
                                                QStringLiteral("stand-in found ") + path,
                                                QStringLiteral("stand-in done")}));
        // The program path arrives as an argument of its own, with its blanks and non-ASCII
        // characters intact.
        EXPECT_EQ(recordedArgs(QString::fromLatin1(EmulatorRecord)),
                  (QStringList{QStringLiteral("-w2"), QStringLiteral("-brk"),
                               QStringLiteral("-zxnext"), QStringLiteral("-mmc=./"), path}));
    }
    // The opener is never used for .nex files, whatever their case.
    EXPECT_FALSE(QFile::exists(startFolder() + QString::fromLatin1(OpenerRecord)));
}

// A double quote in the program's path stays inside its one argument.
TEST_F(NexDoubleClick, AProgramWhosePathHoldsAQuoteRunsWhole) {
    const QString name = QStringLiteral("it's \"quoted\".nex");
    doubleClick(name);
    const QString path = folder() + name;
    EXPECT_EQ(launchLines().last(),
              QStringLiteral("Launching CSpect -w2  -brk -zxnext -mmc=./ \"") + path + u'"');
    EXPECT_EQ(recordedArgs(QString::fromLatin1(EmulatorRecord)).last(), path);
}

TEST_F(NexDoubleClick, WithoutADiskImageDecliningTheDownloadStartsNothing) {
    // With no image path the double-click asks a yes/no question; the test expects no launch to
    // follow.
    m_state.imagePath.clear();
    platform::dialogs().clearShown();
    doubleClick(QStringLiteral("GAME.NEX"));
    const auto& shown = platform::dialogs().shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().kind, platform::DialogKind::YesNo);
    EXPECT_TRUE(launchLines().isEmpty());
    // Checking the record file directly avoids recordedArgs waiting up to ten seconds for a record
    // that should never appear.
    EXPECT_FALSE(QFile::exists(startFolder() + QString::fromLatin1(EmulatorRecord)));
}

TEST_F(NexDoubleClick, OtherFilesOpenWithTheDesktopProgram) {
    doubleClick(QStringLiteral("notes.txt"));
    // The opener gets the full path as its only argument.
    EXPECT_EQ(recordedArgs(QString::fromLatin1(OpenerRecord)),
              QStringList{folder() + QStringLiteral("notes.txt")});
    EXPECT_TRUE(launchLines().isEmpty());
    EXPECT_FALSE(QFile::exists(startFolder() + QString::fromLatin1(EmulatorRecord)));
}

TEST_F(EmulatorLaunch, EmulatorFoundInAnyLetterCaseInItsFolder) {
    // Only a differently cased CSpect.exe is left in the folder.
    QFile::remove(m_state.cspectExe);
    placeEmulator(QStringLiteral("cspect/CSpect.exe"));
    clickButton(ControlId::LaunchButton);
    EXPECT_FALSE(recordedArgs(QString::fromLatin1(EmulatorRecord)).isEmpty());
    // No failure report follows: the launch line is the last thing logged.
    EXPECT_EQ(logLines().last(), launchLines().last());
}

// When the emulator cannot run at all, one line after the launch line says why.
TEST_F(EmulatorLaunch, AnEmulatorThatCannotStartIsReportedAfterTheLaunchLine) {
    struct Case {
        QByteArray content;
        QFile::Permissions permissions;
        QString reason;
    };
    const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner;
    // A Windows program without mono never gets this far: the runtime check names the package.
    std::vector<Case> cases = {{"plain text\n", readWrite, QStringLiteral(" is not executable")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        writeFile(QStringLiteral("cspect/cspect.exe"), c.content);
        // cspectExe names the file just overwritten, so the permissions apply to it.
        QFile::setPermissions(m_state.cspectExe, c.permissions);
        clickButton(ControlId::LaunchButton);
        const QStringList log = logLines();
        ASSERT_GE(log.size(), 2);
        // The second-last line is the launch line: the default options followed by the boot
        // arguments.
        EXPECT_TRUE(log[log.size() - 2].startsWith(QStringLiteral("Launching CSpect -w2  -r")));
        EXPECT_EQ(log.last(),
                  QStringLiteral("CSpect could not be started: ") + m_state.cspectExe + c.reason);
    }
}

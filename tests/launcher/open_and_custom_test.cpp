// SPDX-License-Identifier: GPL-3.0-or-later
#include "launch_fixture.h"
#include "launcher/emulator_launch.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>

using namespace corvel;
using corvel::test::LaunchFixture;

namespace {

// Every test here routes the desktop opener to a recording script.
class OpenAndCustom : public LaunchFixture {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        useRecordingOpener();
    }
};

} // namespace

// Names a shell would read as commands still reach the opener as one argument, untouched.
TEST_F(OpenAndCustom, AnyFileNameOpensAsOneArgumentAndNeverRunsACommand) {
    const QString folder = startFolder() + QStringLiteral("odd/");
    // Separators, substitutions and quotes that a shell would act on, plus a name with a leading
    // dash and one with an apostrophe.
    const QStringList names = {
        QStringLiteral("two words.txt"),
        QStringLiteral("semi;touch pwned.txt"),
        QStringLiteral("amp&touch pwned.txt"),
        QStringLiteral("$(touch pwned).txt"),
        QStringLiteral("`touch pwned`.txt"),
        QStringLiteral("q\"; touch pwned; \".txt"),
        QStringLiteral("-n.txt"),
        QStringLiteral("it's.txt"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        writeFile(QStringLiteral("odd/") + name, "x");
        // Clearing the record makes each check wait for this name's own record.
        removeRecord(QString::fromLatin1(OpenerRecord));
        openWithAssociation(m_state, folder, name);
        EXPECT_EQ(recordedArgs(QString::fromLatin1(OpenerRecord)), QStringList{folder + name});
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("pwned")));
    EXPECT_FALSE(QFile::exists(startFolder() + QStringLiteral("pwned")));
    // The last log line is still the image tool's banner from start-up.
    EXPECT_EQ(logLines().last(), QStringLiteral("HDF Monkey disk image tool by Matt Westcott"))
        << "opening a file logs nothing";
}

TEST_F(OpenAndCustom, CustomCommandRunsOnTheImageWithItsOutputInTheLog) {
    // The image path lands after the last command, giving "second <image>". The cd / happens in
    // the child, so the application's working folder is unchanged.
    m_state.customCommand = QStringLiteral("cd / && echo first; echo second");
    m_state.window->setLaunchCustomVisible(true);
    const QString workingDir = platform::workingDirectory();
    clickButton(ControlId::LaunchCustomButton);
    const QStringList log = logLines();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{QStringLiteral("first"), QStringLiteral("second ") + imageFile()}));
    EXPECT_EQ(platform::workingDirectory(), workingDir);
    EXPECT_TRUE(launchLines().isEmpty());
}

// The image's path reaches the custom command as data, whatever quotes it is stored with: a
// file name that reads like shell code, double quotes included, is printed as it stands and runs
// nothing.
TEST_F(OpenAndCustom, CustomCommandTakesTheImagePathAsData) {
    // printf '%s\n' prints its argument as one line, so the log shows exactly what arrived.
    m_state.customCommand = QStringLiteral("printf '%s\\n'");
    m_state.window->setLaunchCustomVisible(true);
    const QStringList names = {
        QStringLiteral("x ; touch P ; .img"), QStringLiteral("x$(touch P)`touch P2`;.img"),
        QStringLiteral("x' ; touch P ; '.img"), QStringLiteral("x\" ; touch P ; \".img")};
    for (const QString& name : names) {
        const QString path = writeFile(QStringLiteral("img/") + name, "img");
        // Each name is tried stored bare and stored in double quotes; both must arrive as the bare
        // path.
        for (const QString& stored : {path, u'"' + path + u'"'}) {
            SCOPED_TRACE(stored.toStdString());
            m_state.imagePath = stored;
            clickButton(ControlId::LaunchCustomButton);
            EXPECT_EQ(logLines().last(), path);
        }
    }
    // No P or P2 file may appear in any folder a command might have run in.
    for (const QString& folder :
         {startFolder(), startFolder() + QStringLiteral("img/"), platform::workingDirectory()})
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("P*")}).isEmpty())
            << folder.toStdString();
}

// "/c", two blanks and the quoted image: the interpreter opens the image like any file.
TEST_F(OpenAndCustom, EmptyCustomCommandStillRunsAndOpensTheImage) {
    m_state.customCommand.clear();
    launchCustom(m_state);
    // The opener receives the bare image path, and its output reaches the log: the last line is
    // the recording script's final echo.
    EXPECT_EQ(recordedArgs(QString::fromLatin1(OpenerRecord)), QStringList{imageFile()});
    EXPECT_EQ(logLines().last(), QStringLiteral("stand-in done"));
}

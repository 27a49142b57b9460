// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy/deploy_file.h"
#include "deploy_project.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// Builds a scratch tree with project files under proj/ and a disk image under img/, outside the
// folder the deploy file sits in.
class DeployFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_project.file(QStringLiteral("proj/build/game.nex"));
        m_project.file(QStringLiteral("proj/assets/a.bin"));
        m_project.file(QStringLiteral("proj/assets/sub/b.bin"));
        m_project.file(QStringLiteral("proj/autoexec.bas"));
        m_project.file(QStringLiteral("img/dev.img"));
    }

    // Lines are parsed as if read from proj/corvel.deploy; that path sets the folder relative
    // paths resolve against and the file name each error carries.
    DeployParse parse(const QStringList& lines) const {
        return parseDeployLines(proj(QStringLiteral("corvel.deploy")), lines);
    }
    // Turns a path relative to proj/ into the absolute path the parser is expected to produce.
    QString proj(const QString& relative) const {
        return m_project.path(QStringLiteral("proj/") + relative);
    }

    test::ScratchProject m_project;
};

TEST_F(DeployFileTest, ReadsEveryKeyWithPathsFromTheFilesFolder) {
    const QString absoluteNex = proj(QStringLiteral("build/game.nex"));
    const DeployParse parsed = parse({
        QStringLiteral("# a comment, then a blank line"),
        QString(),
        QStringLiteral("copy  = build/game.nex -> /games/mygame/"),
        QStringLiteral("  copy=assets/->games//mygame/data  "),
        QStringLiteral("copy = assets -> /"),
        QStringLiteral("copy = ") + absoluteNex + QStringLiteral(" -> /abs"),
        QStringLiteral("skip  = *.tmp; *.bak"),
        QStringLiteral("skip  = CACHE?"),
        QStringLiteral("boot  = autoexec.bas"),
        QStringLiteral("run   = build/game.nex"),
        QStringLiteral("options = -map=build/game.map   -remote\t-60 \"a\""),
        QStringLiteral("image = ../img/dev.img"),
    });
    // On failure every error is printed, one per line, to show which key broke.
    ASSERT_TRUE(parsed.ok()) << parsed.errors.join(u'\n').toStdString();
    const DeployFile& f = parsed.file;

    ASSERT_EQ(f.copies.size(), 4);
    struct Expected {
        QString source;
        bool contentsOnly;
        bool isFolder;
        QString imageFolder;
        int line;
    };
    const Expected expected[] = {
        {absoluteNex, false, false, QStringLiteral("/games/mygame"), 3},
        {proj(QStringLiteral("assets")), true, true, QStringLiteral("/games/mygame/data"), 4},
        {proj(QStringLiteral("assets")), false, true, QStringLiteral("/"), 5},
        {absoluteNex, false, false, QStringLiteral("/abs"), 6},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.copies[i].source, expected[i].source) << i;
        EXPECT_EQ(f.copies[i].contentsOnly, expected[i].contentsOnly) << i;
        EXPECT_EQ(f.copies[i].sourceIsFolder, expected[i].isFolder) << i;
        EXPECT_EQ(f.copies[i].imageFolder, expected[i].imageFolder) << i;
        EXPECT_EQ(f.copies[i].line, expected[i].line) << i;
    }

    // Skip patterns are split on ";", matched without regard to case, and "?" stands for one
    // character, so "cache1" matches "CACHE?".
    for (const char* skipped : {"x.tmp", "X.TMP", "old.bak", "cache1"})
        EXPECT_TRUE(f.skip.matches(QString::fromUtf8(skipped))) << skipped;
    // "x.tmp2" and "cache12" stay, so a pattern must match the whole name, not a prefix.
    for (const char* kept : {"x.tmp2", "tmp", "cache12", "a.bin"})
        EXPECT_FALSE(f.skip.matches(QString::fromUtf8(kept))) << kept;

    EXPECT_EQ(f.boot, proj(QStringLiteral("autoexec.bas")));
    // run and the first copy name the same relative path and resolve to the same absolute string.
    EXPECT_EQ(f.run, absoluteNex);
    // Options are separate arguments; quotes are no shell's business here and stay as typed.
    EXPECT_EQ(
        f.options,
        (QStringList{QStringLiteral("-map=") + proj(QStringLiteral("build/game.map")),
                     QStringLiteral("-remote"), QStringLiteral("-60"), QStringLiteral("\"a\"")}));
    // "../img/dev.img" resolves to a file outside the deploy file's folder.
    EXPECT_EQ(f.image, m_project.path(QStringLiteral("img/dev.img")));
}

TEST_F(DeployFileTest, OptionalKeysStayUnsetAndAMapPathMayBeAbsolute) {
    // An absolute map path is kept as given, and a bare "-map=" with nothing after it stays as
    // typed.
    const DeployParse parsed = parse({QStringLiteral("options = -map=/opt/x.map -map=")});
    ASSERT_TRUE(parsed.ok());
    // boot, run and image test false when their keys are absent.
    EXPECT_FALSE(parsed.file.boot || parsed.file.run || parsed.file.image);
    EXPECT_TRUE(parsed.file.copies.isEmpty());
    EXPECT_TRUE(parsed.file.skip.isEmpty());
    EXPECT_EQ(parsed.file.options,
              (QStringList{QStringLiteral("-map=/opt/x.map"), QStringLiteral("-map=")}));
}

// A faulty line and a piece of the error text it must produce.
struct BadLine {
    const char* line;
    const char* why;
};

// Each bad line follows a good one, so the error must name line 2 and only it.
TEST_F(DeployFileTest, EachFaultyLineIsOneErrorNamingIt) {
    const BadLine cases[] = {
        {"colour = red", "unknown key \"colour\""},
        {"just words", "expected \"key = value\""},
        {"copy = build/game.nex", "copy needs \"SOURCE -> IMAGE FOLDER\""},
        {"copy = build/game.nex ->", "no image folder after \"->\""},
        {"copy = build/game.nex ->   ", "no image folder after \"->\""},
        {"copy =  -> /games", "no source before \"->\""},
        {"copy = build/missing.nex -> /games", "build/missing.nex does not exist"},
        {"copy = build/game.nex/ -> /games", "ends with \"/\" but is not a folder"},
        {"copy = assets -> /games/../..", "may not hold"},
        {"copy = assets -> /a\\b", "may not hold"},
        {"boot = missing.bas", "missing.bas is not a file"},
        {"boot = assets", "assets is not a file"},
        {"boot =", "no file given"},
        {"image = ../img/none.img", "../img/none.img is not a file"},
        {"run = build/game.nex", "\"run\" is given twice"},
        {"= value", "unknown key \"\""},
    };
    for (const BadLine& c : cases) {
        const DeployParse parsed =
            parse({QStringLiteral("run = build/game.nex"), QString::fromUtf8(c.line)});
        // Exactly one error per case, so one bad line never produces a second message.
        ASSERT_EQ(parsed.errors.size(), 1) << c.line;
        EXPECT_TRUE(parsed.errors[0].startsWith(QStringLiteral("corvel.deploy line 2: ")))
            << parsed.errors[0].toStdString();
        EXPECT_TRUE(parsed.errors[0].contains(QString::fromUtf8(c.why)))
            << c.line << " gave " << parsed.errors[0].toStdString();
    }
}

TEST_F(DeployFileTest, AFileWithSeveralFaultsNamesEveryOne) {
    const DeployParse parsed =
        parse({QStringLiteral("copy = build/game.nex -> /g"), QStringLiteral("bogus = 1"),
               QStringLiteral("# fine"), QStringLiteral("copy = nothing -> /g")});
    EXPECT_FALSE(parsed.ok());
    ASSERT_EQ(parsed.errors.size(), 2);
    EXPECT_TRUE(parsed.errors[0].contains(QStringLiteral("line 2:")));
    EXPECT_TRUE(parsed.errors[1].contains(QStringLiteral("line 4:")));
}

TEST_F(DeployFileTest, ReadsLineEndsOfAnySystemAndRefusesAnUnreadableFile) {
    const QString path =
        m_project.file(QStringLiteral("proj/corvel.deploy"),
                       "\xEF\xBB\xBFrun = build/game.nex\r\nboot = autoexec.bas\rbad line\n");
    const DeployParse parsed = readDeployFile(path);
    ASSERT_EQ(parsed.errors.size(), 1);
    EXPECT_TRUE(parsed.errors[0].contains(QStringLiteral("line 3:")));
    EXPECT_EQ(parsed.file.run, proj(QStringLiteral("build/game.nex")));
    EXPECT_EQ(parsed.file.boot, proj(QStringLiteral("autoexec.bas")));

    // A deploy file that cannot be opened is one error, not an empty file with no keys.
    const DeployParse missing = readDeployFile(proj(QStringLiteral("none/corvel.deploy")));
    ASSERT_EQ(missing.errors.size(), 1);
    EXPECT_TRUE(missing.errors[0].contains(QStringLiteral("cannot be read")));
}

// The search walks up from the given folder and returns the first corvel.deploy it finds, even
// three levels up.
TEST_F(DeployFileTest, IsFoundInTheFolderOrTheNearestParent) {
    const QString deploy = m_project.file(QStringLiteral("proj/corvel.deploy"), "");
    const QString deep = m_project.folder(QStringLiteral("proj/build/sub/deeper"));
    EXPECT_EQ(findDeployFile(deep), deploy);
    EXPECT_EQ(findDeployFile(proj(QString())), deploy);
    // A folder of that name is no deploy file.
    m_project.folder(QStringLiteral("other/corvel.deploy"));
    EXPECT_EQ(findDeployFile(m_project.path(QStringLiteral("other"))), std::nullopt);
    // An empty folder string also gives nullopt.
    EXPECT_EQ(findDeployFile(QString()), std::nullopt);
}

} // namespace

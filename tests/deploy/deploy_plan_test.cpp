// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy/deploy_plan.h"
#include "deploy_project.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

// Steps written as "mkdir /a" and "put SOURCE TARGET (N)" with SOURCE relative to the project.
QStringList describe(const DeployPlan& plan, const QString& root) {
    // Prints each step in a form easy to compare: "mkdir TARGET" or "put SOURCE TARGET (FILES)".
    QStringList out;
    for (const DeployStep& step : plan.steps) {
        if (step.kind == DeployStep::Kind::MakeFolder) {
            out << QStringLiteral("mkdir ") + step.target;
            continue;
        }
        QString source = step.source;
        // Removes the root and the "/" after it, so "/tmp/p/assets/" becomes "assets/"; this
        // assumes every source lies under the root.
        source.remove(0, root.size() + 1);
        out << QStringLiteral("put %1 %2 (%3)").arg(source, step.target).arg(step.files);
    }
    return out;
}

// The tree holds one file in build/, three files in assets/ (two of them in sub/), and an empty
// assets/empty folder.
class DeployPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_project.file(QStringLiteral("build/game.nex"));
        m_project.file(QStringLiteral("assets/a.bin"));
        m_project.file(QStringLiteral("assets/sub/b.bin"));
        m_project.file(QStringLiteral("assets/sub/c.bin"));
        m_project.folder(QStringLiteral("assets/empty"));
    }

    // Parses the lines, plans them, expects no parse errors or planning problems, and records the
    // plan's file count in m_files.
    QStringList plan(const QStringList& lines) {
        const DeployParse parsed =
            parseDeployLines(m_project.path(QStringLiteral("corvel.deploy")), lines);
        EXPECT_TRUE(parsed.ok()) << parsed.errors.join(u'\n').toStdString();
        const DeployPlan made = planDeploy(parsed.file);
        EXPECT_TRUE(made.problems.isEmpty()) << made.problems.join(u'\n').toStdString();
        m_files = made.fileCount();
        return describe(made, m_project.path());
    }

    test::ScratchProject m_project;
    int m_files = 0;
};

// Three copies, each a single put, with every folder made once and before anything goes into it.
TEST_F(DeployPlanTest, WholeTreesGoInOneRunIntoFoldersMadeOnce) {
    EXPECT_EQ(plan({QStringLiteral("copy = build/game.nex -> /games/mygame/"),
                    QStringLiteral("copy = assets/ -> /games/mygame/data"),
                    QStringLiteral("copy = assets -> /games")}),
              (QStringList{
                  QStringLiteral("mkdir /games"),
                  QStringLiteral("mkdir /games/mygame"),
                  QStringLiteral("put build/game.nex /games/mygame/game.nex (1)"),
                  QStringLiteral("mkdir /games/mygame/data"),
                  QStringLiteral("put assets/ /games/mygame/data (3)"),
                  // Without the trailing "/" the folder itself goes inside.
                  QStringLiteral("mkdir /games/assets"),
                  QStringLiteral("put assets/ /games/assets (3)"),
              }));
    // 7 = 1 + 3 + 3: the file counts of the three puts summed; the empty folder adds none.
    EXPECT_EQ(m_files, 7);
}

// One skipped file in sub/ ("old.BAK", matched by "*.bak" despite its case) and a skipped folder
// split only the folders holding them into per-file puts.
TEST_F(DeployPlanTest, SkippedNamesSplitOnlyTheFoldersThatHoldThem) {
    m_project.file(QStringLiteral("assets/sub/old.BAK"));
    m_project.file(QStringLiteral("assets/skipme/x.bin"));
    // "copy = build/ -> /" puts nothing, because its only file matches "*.nex", and "/" needs no
    // mkdir.
    EXPECT_EQ(plan({QStringLiteral("copy = assets -> /"), QStringLiteral("copy = build/ -> /"),
                    QStringLiteral("skip = *.bak;skipme;*.nex")}),
              (QStringList{
                  QStringLiteral("mkdir /assets"),
                  QStringLiteral("put assets/a.bin /assets/a.bin (1)"),
                  QStringLiteral("mkdir /assets/empty"),
                  QStringLiteral("put assets/empty/ /assets/empty (0)"),
                  QStringLiteral("mkdir /assets/sub"),
                  QStringLiteral("put assets/sub/b.bin /assets/sub/b.bin (1)"),
                  QStringLiteral("put assets/sub/c.bin /assets/sub/c.bin (1)"),
              }));
    // A copy line naming a skipped file itself copies nothing.
    EXPECT_EQ(plan({QStringLiteral("copy = build/game.nex -> /g"), QStringLiteral("skip = *.NEX")}),
              QStringList{QStringLiteral("mkdir /g")});
}

// assets/sub/loop links back to assets, so walking the tree would never end; the plan must report
// it as one problem instead.
TEST_F(DeployPlanTest, ALinkToAFolderIsAProblemNotALoop) {
    ASSERT_TRUE(QFile::link(m_project.path(QStringLiteral("assets")),
                            m_project.path(QStringLiteral("assets/sub/loop"))));
    // The parse result is not checked here; only planDeploy's problems matter.
    const DeployParse parsed = parseDeployLines(m_project.path(QStringLiteral("corvel.deploy")),
                                                {QStringLiteral("copy = assets -> /")});
    const DeployPlan made = planDeploy(parsed.file);
    ASSERT_EQ(made.problems.size(), 1);
    EXPECT_TRUE(made.problems[0].contains(QStringLiteral("loop is a link to a folder")));
}

} // namespace

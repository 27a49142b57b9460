// SPDX-License-Identifier: GPL-3.0-or-later
// mv renames and moves entries inside the image; every result is read back by fsck.fat and
// mtools, which know nothing of the tool.
#include "fat_oracle.h"
#include "fat_test_image.h"
#include "imagetool_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;

// Each file as "path=contents" and each folder as "path/", as mtools reads the image.
using Tree = std::map<std::string, std::string>;

class ImagetoolMoveTest : public ImagetoolCliTest, public testing::WithParamInterface<ImageKind> {
protected:
    void SetUp() override {
        ImagetoolCliTest::SetUp();
        m_image = makeImage(GetParam());
        writeFile(path("pc/a.txt"), "alpha");
        writeFile(path("pc/b.txt"), "beta");
        writeFile(path("pc/D/d.txt"), "delta");
        writeFile(path("pc/D/sub/s.txt"), "sigma");
        writeFile(path("pc/E/e.txt"), "epsilon");
        for (const char* name : {"a.txt", "b.txt", "D", "E"}) {
            toolOk({"put", m_image, path("pc") / name, std::string("/") + name});
        }
        m_pristine = path("pristine.img");
        fs::copy_file(m_image, m_pristine);
    }

    Tree treeNow() {
        const fs::path out = path("readback");
        fs::remove_all(out);
        EXPECT_EQ(copyOutWithMtools(m_image, "", out), "");
        Tree tree;
        for (const auto& line : describeTree(out)) {
            const auto equals = line.find('=');
            tree[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals);
        }
        return tree;
    }

    // The tree with `from` (a file, or a folder written "X/") renamed to `to`; whatever `to`
    // named before is gone.
    static Tree moved(Tree tree, const std::string& from, const std::string& to) {
        Tree result;
        for (const auto& [name, content] : tree) {
            if (name.rfind(to, 0) != 0) {
                result[name] = content;
            }
        }
        for (const auto& [name, content] : tree) {
            if (name.rfind(from, 0) == 0) {
                result.erase(name);
                result[to + name.substr(from.size())] = content;
            }
        }
        return result;
    }

    fs::path m_image;
    fs::path m_pristine;
};

TEST_P(ImagetoolMoveTest, RenamesAndMovesFilesAndFolders) {
    struct Case final {
        const char* name;
        std::string source, destination; // as given to mv
        std::string from, to;            // the same as tree paths
    };
    const std::vector<Case> cases = {
        {"file rename", "/a.txt", "/a new name.txt", "a.txt", "a new name.txt"},
        {"case only", "/a.txt", "/A.TXT", "a.txt", "A.TXT"},
        {"folder rename", "/D", "/Games", "D/", "Games/"},
        {"file across folders", "/a.txt", "/D/sub/moved.txt", "a.txt", "D/sub/moved.txt"},
        {"folder across folders", "/D/sub", "/E/sub2", "D/sub/", "E/sub2/"},
        {"folder up to the root", "/D/sub", "/", "D/sub/", "sub/"},
        {"over an existing file", "/a.txt", "/b.txt", "a.txt", "b.txt"},
        {"file onto an existing folder", "/a.txt", "/E", "a.txt", "E/a.txt"},
        {"folder onto an existing folder", "/D", "/E/", "D/", "E/D/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(m_pristine, m_image, fs::copy_options::overwrite_existing);
        const Tree before = treeNow();
        toolOk({"mv", m_image, c.source, c.destination});
        const FsckVerdict fsck = checkWithFsck(m_image);
        EXPECT_TRUE(fsck.clean) << fsck.report;
        EXPECT_EQ(treeNow(), moved(before, c.from, c.to));
    }
    // A moved folder's ".." names its new parent: fsck above checks that, and so does
    // putting into it through its new path.
    writeFile(path("x.txt"), "x");
    toolOk({"put", m_image, path("x.txt"), "/E/D/sub/x.txt"});
    EXPECT_EQ(toolOk({"ls", m_image, "/E/D/sub"}), "5\ts.txt\n1\tx.txt\n");
}

TEST_P(ImagetoolMoveTest, RefusesWhatCannotBeMovedAndChangesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"/D", "/D/sub/inside"}, // into itself
        {"/D", "/D/sub"},        // onto a folder inside itself
        {"/missing.txt", "/x.txt"}, {"/", "/x"},
        {"/D", "/b.txt"}, // a folder over a file
        {"/a.txt", "/D/sub/../x"},  {"/a.txt", "/NOPE/x.txt"},
        {"/E/e.txt", "/D"}, // a file onto a folder of its name there
    };
    fs::create_directories(path("pc2/e.txt"));
    toolOk({"put", m_image, path("pc2/e.txt"), "/D/e.txt"});
    fs::copy_file(m_image, m_pristine, fs::copy_options::overwrite_existing);
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " to " + args[1]);
        const RunResult result = tool({"mv", m_image, args[0], args[1]});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
        EXPECT_TRUE(readFile(m_image) == readFile(m_pristine)) << "the image changed";
    }
}

TEST_P(ImagetoolMoveTest, KeepsAttributesAndTimesOfTheEntry) {
    const FatLayout layout = readLayout(m_image);
    const auto before = findShortEntry(m_image, layout, 0, "A       TXT");
    ASSERT_TRUE(before);
    // Read-only and hidden, set the way another tool would.
    ASSERT_EQ(mtools("mattrib", {"-i", mtoolsDrive(m_image), "+r", "+h", "::/a.txt"}).exitCode, 0);
    const auto tail = readBytes(m_image, before->offset + 11, 21);

    toolOk({"mv", m_image, "/a.txt", "/D/a.txt"});
    const auto dFolder = findShortEntry(m_image, layout, 0, "D          ");
    ASSERT_TRUE(dFolder);
    const auto after = findShortEntry(m_image, layout, dFolder->firstCluster, "A       TXT");
    ASSERT_TRUE(after);
    auto moved = readBytes(m_image, after->offset + 11, 21);
    moved[1] = tail[1]; // the letter-case flags belong to the name
    EXPECT_EQ(moved, tail);
}

INSTANTIATE_TEST_SUITE_P(Images, ImagetoolMoveTest,
                         testing::Values(ImageKind::Partitioned, ImageKind::BareFat32),
                         [](const auto& info) { return imageKindName(info.param); });

} // namespace
} // namespace corvel::test

// SPDX-License-Identifier: GPL-3.0-or-later
// Names as users and hostile archives bring them: kept exactly when FAT can hold them,
// refused with one Error line naming the character when it cannot, and never handed to a
// shell, whether they name a file inside the image or the image file itself.
#include "fat_oracle.h"
#include "image_model.h"
#include "imagetool_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;

class ImagetoolNamesTest : public ImagetoolCliTest {
protected:
    void SetUp() override {
        ImagetoolCliTest::SetUp();
        m_image = path("disk.img");
        toolOk({"create", m_image.string(), "16M", "--fat16"});
    }
    fs::path m_image;
};

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST_F(ImagetoolNamesTest, NamesFatCanHoldRoundTripAsFilesAndFolders) {
    const std::vector<std::string> names = {
        "two  inner blanks.txt",
        "it's 'quoted'.txt",
        "$(touch pwned).txt",
        "`touch pwned`.txt",
        "a;b&c.txt",
        "-leading dash.txt",
        "--help",
        ".starts with a dot",
        "Ünïcödé ñ ø ß.txt",
        "Ελληνικά αρχεία.txt",
        "日本語のファイル名.txt",
        "🎮 game 😀.nex",
        repeated("x", 251) + ".txt", // 255 characters, the most a long name holds
        repeated("😀", 127) + "a",    // 255 UTF-16 units made of surrogate pairs
    };
    fs::create_directories(path("in"));
    toolOk({"mkdir", m_image.string(), "/Folders"});
    std::vector<std::string> expectedRoot;
    std::vector<std::string> expectedFolders;
    // A PC file name holds at most 255 bytes; longer UTF-8 names travel under another one.
    const auto pcName = [&](std::size_t i) {
        return names[i].size() <= 255 ? names[i] : "pc name " + std::to_string(i);
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::string content = "content " + std::to_string(i);
        writeFile(path("in") / pcName(i), content);
        toolOk({"put", m_image.string(), (path("in") / pcName(i)).string(), "/" + names[i]});
        toolOk({"mkdir", m_image.string(), "/Folders/" + names[i]});
        expectedRoot.push_back(std::to_string(content.size()) + "\t" + names[i]);
        expectedFolders.push_back("[DIR]\t" + names[i]);
    }
    expectedRoot.push_back("[DIR]\tFolders");
    const auto sortedLines = [](const std::string& text) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    std::sort(expectedRoot.begin(), expectedRoot.end());
    std::sort(expectedFolders.begin(), expectedFolders.end());
    EXPECT_EQ(sortedLines(toolOk({"ls", m_image.string(), ""})), expectedRoot);
    EXPECT_EQ(sortedLines(toolOk({"ls", m_image.string(), "/Folders"})), expectedFolders);

    fs::create_directories(path("out"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        toolOk({"get", m_image.string(), "/" + names[i], (path("out") / pcName(i)).string()});
    }
    EXPECT_EQ(describeTree(path("out")), describeTree(path("in")));

    const std::string failure = copyOutWithMtools(m_image, "", path("mtools"));
    EXPECT_EQ(failure, "");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(readFile(path("mtools") / mtoolsSpelling(names[i])),
                  "content " + std::to_string(i))
            << "mtools reads " << names[i];
    }
    EXPECT_TRUE(checkWithFsck(m_image).clean);
    EXPECT_FALSE(fs::exists(path("pwned")));
    EXPECT_FALSE(fs::exists("pwned"));
}

// A bare name as the put target at the root, the way the window sends it: a leading "-" is
// still a name.
TEST_F(ImagetoolNamesTest, BareTargetWithALeadingDashIsAName) {
    writeFile(path("-x.bas"), "dash");
    toolOk({"put", m_image.string(), path("-x.bas").string(), "-x.bas"});
    EXPECT_EQ(toolOk({"ls", m_image.string(), ""}), "4\t-x.bas\n");
}

TEST_F(ImagetoolNamesTest, CaseOnlyTwinsNameTheSameEntry) {
    struct Twins {
        std::string first;
        std::string second;
    };
    const std::vector<Twins> twins = {
        {"Readme.TXT", "README.txt"}, {"é.txt", "É.TXT"}, {"αβγ.txt", "ΑΒΓ.TXT"}};
    for (const auto& [first, second] : twins) {
        SCOPED_TRACE(first);
        writeFile((path("a") / first).string(), "first");
        writeFile((path("b") / second).string(), "second, longer");
        toolOk({"put", m_image.string(), (path("a") / first).string(), "/" + first});
        toolOk({"put", m_image.string(), (path("b") / second).string(), "/" + second});
        const std::string listed = toolOk({"ls", m_image.string(), ""});
        EXPECT_TRUE(listed == "14\t" + first + "\n" || listed == "14\t" + second + "\n") << listed;
        toolOk({"get", m_image.string(), "/" + first, path("back").string()});
        EXPECT_EQ(readFile(path("back")), "second, longer");
        toolOk({"rm", m_image.string(), "/" + second});

        toolOk({"mkdir", m_image.string(), "/" + first});
        toolOk({"mkdir", m_image.string(), "/" + second});
        EXPECT_EQ(toolOk({"ls", m_image.string(), ""}), "[DIR]\t" + first + "\n");
        toolOk({"rm", m_image.string(), "/" + second});
        EXPECT_EQ(toolOk({"ls", m_image.string(), ""}), "");
    }
}

// As Windows does: trailing dots and blanks are no part of a name, whether it is being
// stored or looked up, and the Kelvin sign is a capital of its own, not a "k".
TEST_F(ImagetoolNamesTest, TrailingDotsAndTheKelvinSignFollowWindows) {
    writeFile(path("x"), "dotted");
    toolOk({"put", m_image.string(), path("x").string(), "/name."});
    EXPECT_EQ(toolOk({"ls", m_image.string(), ""}), "6\tname\n");
    for (const std::string lookup : {"/name.", "/name ", "/NAME. .", "/name"}) {
        toolOk({"get", m_image.string(), lookup, path("back").string()});
        EXPECT_EQ(readFile(path("back")), "dotted") << lookup;
    }
    toolOk({"rm", m_image.string(), "/name.."});
    EXPECT_EQ(toolOk({"ls", m_image.string(), ""}), "");

    writeFile(path("k.txt"), "letter k");
    writeFile(path("kelvin.txt"), "kelvin sign");
    toolOk({"put", m_image.string(), path("k.txt").string(), "/k.txt"});
    toolOk({"put", m_image.string(), path("kelvin.txt").string(), "/\u212A.txt"});
    EXPECT_EQ(toolOk({"ls", m_image.string(), ""}), "8\tk.txt\n11\t\u212A.txt\n");
    toolOk({"get", m_image.string(), "/K.TXT", path("back").string()});
    EXPECT_EQ(readFile(path("back")), "letter k");
    toolOk({"get", m_image.string(), "/\u212A.txt", path("back").string()});
    EXPECT_EQ(readFile(path("back")), "kelvin sign");
    EXPECT_TRUE(checkWithFsck(m_image).clean);
}

TEST_F(ImagetoolNamesTest, NamesFatCannotHoldAreRefusedNamingTheCharacter) {
    struct Refused {
        std::string name;
        std::string mentions;
    };
    std::vector<Refused> refused = {
        {repeated("y", 252) + ".txt", "long"}, // 256 characters
        {repeated("😀", 128), "long"},          // 256 UTF-16 units
        {"tab\there.txt", ""},
    };
    for (const char c : std::string("\"*:<>?\\|")) {
        refused.push_back({std::string("bad") + c + "name.txt", std::string(1, c)});
    }
    writeFile(path("f.txt"), "f");
    toolOk({"put", m_image.string(), path("f.txt").string(), "/keep.txt"});
    const std::string pristine = readFile(m_image);
    for (const auto& [name, mentions] : refused) {
        for (const std::string command : {"put", "mkdir"}) {
            SCOPED_TRACE(command + " " + name);
            const std::vector<std::string> args =
                command == "put"
                    ? std::vector<std::string>{"put", m_image, path("f.txt"), "/" + name}
                    : std::vector<std::string>{"mkdir", m_image, "/" + name};
            const RunResult result = tool(args, std::chrono::seconds(10));
            EXPECT_GT(result.exitCode, 0);
            EXPECT_EQ(result.err.rfind("Error", 0), 0u) << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
            EXPECT_NE(result.err.find(mentions), std::string::npos) << result.err;
            EXPECT_TRUE(readFile(m_image) == pristine) << "the image changed";
        }
    }
}

// The image file's own name reaches no shell: each command works on exactly that file.
TEST_F(ImagetoolCliTest, ImageFileNamesAreTakenLiterally) {
    const std::vector<std::string> names = {"$(touch pwned).img", "`touch pwned`.img",
                                            "$HOME.img",          "back\\slash.img",
                                            "pipe|name.img",      "semi;colon & amp.img"};
    writeFile(path("f.txt"), "data");
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string image = path(name).string();
        toolOk({"create", image, "32M"});
        toolOk({"mkdir", image, "/D"});
        toolOk({"put", image, path("f.txt").string(), "/D/f.txt"});
        EXPECT_EQ(toolOk({"ls", image, "/D"}), "4\tf.txt\n");
        toolOk({"get", image, "/D/f.txt", path("back.txt").string()});
        EXPECT_EQ(readFile(path("back.txt")), "data");
        toolOk({"rm", image, "/D"});
        EXPECT_EQ(toolOk({"ls", image, ""}), "");
        fs::remove(image);
    }
    EXPECT_FALSE(fs::exists(path("pwned")));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2)
        << "only f.txt and back.txt remain";
}

} // namespace
} // namespace corvel::test

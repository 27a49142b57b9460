// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's promises where the old tool broke them: a failed overwrite keeps the old
// file, damaged or crafted images never deliver part of a file as success nor write outside
// the destination, and the containers and FAT types people actually have all open.
#include "imagetool_fixture.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1ull << 20;

std::uint64_t findBytes(const fs::path& image, const std::string& needle) {
    const auto bytes = readBytes(image, 0, static_cast<std::size_t>(fs::file_size(image)));
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto at = view.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return at;
}

int fsck(const fs::path& volume) {
    return runProgram({findProgram("fsck.fat"), "-n", volume.string()}).exitCode;
}

std::string pattern(std::size_t bytes, char seed) {
    std::string text(bytes, ' ');
    for (std::size_t i = 0; i < bytes; ++i) {
        text[i] = static_cast<char>(seed + (i * 7 + i / 511) % 23);
    }
    return text;
}

TEST_F(ImagetoolCliTest, OverwriteThatDoesNotFitKeepsTheOldFile) {
    const fs::path image = path("small.img");
    toolOk({"create", image, "1M", "--bare"});
    const std::string old = pattern(300 * 1024, 'a');
    writeFile(path("keep.bin"), old);
    toolOk({"put", image, path("keep.bin"), "keep.bin"});
    writeFile(path("big/keep.bin"), pattern(900 * 1024, 'k'));

    const RunResult result = tool({"put", image, path("big/keep.bin"), "keep.bin"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("free space"), std::string::npos) << result.err;
    EXPECT_EQ(toolOk({"ls", image, ""}), std::to_string(old.size()) + "\tkeep.bin\n");
    toolOk({"get", image, "keep.bin", path("back.bin")});
    EXPECT_EQ(readFile(path("back.bin")), old);
    EXPECT_EQ(fsck(image), 0);

    // The same holds for a folder: nothing of it is written when it cannot all fit.
    writeFile(path("tree/one.bin"), pattern(400 * 1024, 'o'));
    writeFile(path("tree/two.bin"), pattern(400 * 1024, 't'));
    EXPECT_NE(tool({"put", image, path("tree"), "/tree"}).exitCode, 0);
    EXPECT_EQ(toolOk({"ls", image, ""}), std::to_string(old.size()) + "\tkeep.bin\n");
}

TEST_F(ImagetoolCliTest, TooBigAndTruncatedAreFailuresNotPartialSuccess) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    const std::string content = pattern(3 * kMiB, 'c');
    writeFile(path("data.bin"), content);
    toolOk({"put", image, path("data.bin"), "data.bin"});

    writeFile(path("huge.bin"), "");
    fs::resize_file(path("huge.bin"), (4ull << 30) + 1); // sparse
    const RunResult huge = tool({"put", image, path("huge.bin"), "huge.bin"});
    EXPECT_NE(huge.exitCode, 0);
    EXPECT_NE(huge.err.find("too big"), std::string::npos) << huge.err;

    fs::resize_file(image, findBytes(image, content.substr(0, 64)) + kMiB);
    writeFile(path("out/data.bin"), "the PC copy from before");
    const RunResult cut = tool({"get", image, "/data.bin", path("out/data.bin")});
    EXPECT_NE(cut.exitCode, 0);
    EXPECT_EQ(cut.err.rfind("Error: ", 0), 0u) << cut.err;
    EXPECT_EQ(readFile(path("out/data.bin")), "the PC copy from before");
    EXPECT_EQ(describeTree(path("out")),
              std::vector<std::string>{"data.bin=the PC copy from before"})
        << "no half-written copy left behind";
}

TEST_F(ImagetoolCliTest, ImagesThatAreNotFilesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(path("pipe.img").c_str(), 0600), 0);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"ls", path("pipe.img"), ""}, {"mkdir", path("pipe.img"), "/X"}}) {
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = tool(args, std::chrono::seconds(10));
        EXPECT_FALSE(result.timedOut);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE((result.out + result.err).find("Error: "), std::string::npos);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

// A copy out of the image replaces a file, or a link in the destination (never writing
// through it), but never a pipe, nor a folder met while fetching a folder.
TEST_F(ImagetoolCliTest, GetReplacesFilesAndLinksButNothingElse) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    writeFile(path("pc/A.TXT"), "from the image");
    toolOk({"put", image, path("pc/A.TXT"), "/A.TXT"});
    writeFile(path("elsewhere/real.txt"), "outside, must stay");
    fs::create_directories(path("out/tree/A.TXT"));
    fs::create_symlink(path("elsewhere/real.txt"), path("out/link.txt"));
    ASSERT_EQ(::mkfifo(path("out/pipe").c_str(), 0600), 0);

    toolOk({"get", image, "/A.TXT", path("out/link.txt")});
    EXPECT_FALSE(fs::is_symlink(path("out/link.txt")));
    EXPECT_EQ(readFile(path("out/link.txt")), "from the image");
    EXPECT_EQ(readFile(path("elsewhere/real.txt")), "outside, must stay");
    const std::vector<std::string> refused[] = {{"get", image, "/A.TXT", path("out/pipe")},
                                                {"get", image, "/", path("out/tree")}};
    for (const auto& args : refused) {
        const RunResult result = tool(args, std::chrono::seconds(10));
        EXPECT_FALSE(result.timedOut) << args.back();
        EXPECT_NE(result.exitCode, 0) << args.back();
        EXPECT_NE(result.err.find("something other than a file"), std::string::npos)
            << args.back() << ": " << result.err;
    }
    EXPECT_TRUE(fs::is_fifo(path("out/pipe")));
    EXPECT_TRUE(fs::is_empty(path("out/tree/A.TXT")));
}

// An 8.3 record crafted to read "../É.TXT": fetching its folder copies the honest entry,
// says which one it skipped, fails, and leaves everything outside the destination alone.
TEST_F(ImagetoolCliTest, GetSkipsEntriesThatWouldLeaveTheDestination) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    writeFile(path("pc/A.TXT"), "honest");
    writeFile(path("pc/B.TXT"), "crafted");
    toolOk({"mkdir", image, "/D"});
    toolOk({"put", image, path("pc/A.TXT"), "/D/A.TXT"});
    toolOk({"put", image, path("pc/B.TXT"), "/D/B.TXT"});
    writeBytes(image, findBytes(image, "B       TXT"),
               {'.', '.', '/', 0x90, ' ', ' ', ' ', ' ', 'T', 'X', 'T'});
    writeFile(path("out/É.TXT"), "outside, must stay");

    const RunResult result = tool({"get", image, "/D", path("out/D")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("../É.TXT"), std::string::npos) << result.err;
    EXPECT_EQ(describeTree(path("out")),
              (std::vector<std::string>{"D/", "D/A.TXT=honest", "É.TXT=outside, must stay"}));
}

// Names ls shows with "?" (control characters) and a name met twice in one folder would
// make PC files ls never showed, or one PC file from two entries: each is skipped with its
// own Error line and the get fails.
TEST_F(ImagetoolCliTest, GetSkipsControlCharactersAndSecondEntriesOfOneName) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    toolOk({"mkdir", image, "/D"});
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        writeFile(path("pc") / name, name);
        toolOk({"put", image, path("pc") / name, std::string("/D/") + name});
    }
    writeBytes(image, findBytes(image, "B       TXT"), {'A', ' ', ' ', ' ', ' ', ' ', ' ', ' '});
    writeBytes(image, findBytes(image, "C       TXT"), {'C', 0x1B});
    fs::create_directories(path("out"));

    const RunResult result = tool({"get", image, "/D", path("out/D")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_NE(result.err.find("same name"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("control character"), std::string::npos) << result.err;
    EXPECT_EQ(describeTree(path("out")), (std::vector<std::string>{"D/", "D/A.TXT=A.TXT"}));
}

// A directory whose cluster chain points back at itself must end quickly with an error.
TEST_F(ImagetoolCliTest, LoopingFolderChainEndsWithOneErrorLine) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    toolOk({"mkdir", image, "/LOOP"});
    const auto boot = readBytes(image, 0, 512);
    const std::uint64_t fatOffset = (boot[0x0E] | (boot[0x0F] << 8)) * 512ull;
    const auto record = readBytes(image, findBytes(image, "LOOP       "), 32);
    const unsigned cluster = record[26] | (record[27] << 8);
    for (int copy = 0; copy < 2; ++copy) {
        const std::uint64_t fatBytes = (boot[0x16] | (boot[0x17] << 8)) * 512ull;
        writeBytes(image, fatOffset + copy * fatBytes + cluster * 2,
                   {static_cast<std::uint8_t>(cluster), static_cast<std::uint8_t>(cluster >> 8)});
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"ls", image, "/LOOP"}, {"get", image, "/LOOP", path("out")}}) {
        const RunResult result = tool(args, std::chrono::seconds(10));
        EXPECT_FALSE(result.timedOut);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_EQ((result.out + result.err).rfind("Error: ", 0), 0u) << result.out << result.err;
    }
}

// A crafted folder entry inside a tree that points at a folder outside it: rm refuses the
// damaged tree and leaves everything as it was, never freeing the folder that stays.
TEST_F(ImagetoolCliTest, RemovingATreeNeverFreesFoldersOutsideIt) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    const std::string kept = pattern(50000, 'k');
    writeFile(path("keep.bin"), kept);
    writeFile(path("X.TXT"), "x");
    toolOk({"mkdir", image, "/KEEP"});
    toolOk({"put", image, path("keep.bin"), "/KEEP/keep.bin"});
    toolOk({"mkdir", image, "/T"});
    toolOk({"put", image, path("X.TXT"), "/T/X.TXT"});
    const auto keepRecord = readBytes(image, findBytes(image, "KEEP       "), 32);
    const std::uint64_t crafted = findBytes(image, "X       TXT");
    writeBytes(image, crafted + 11, {0x10});
    writeBytes(image, crafted + 26, {keepRecord[26], keepRecord[27], 0, 0, 0, 0});
    const std::string before = readFile(image);

    const RunResult removed = tool({"rm", image, "/T"});
    EXPECT_EQ(removed.exitCode, 1);
    EXPECT_NE(removed.err.find("damaged"), std::string::npos) << removed.err;
    EXPECT_TRUE(readFile(image) == before) << "the image changed";
    writeFile(path("filler.bin"), pattern(6 * kMiB, 'f'));
    toolOk({"put", image, path("filler.bin"), "/filler.bin"});
    toolOk({"get", image, "/KEEP/keep.bin", path("again.bin")});
    EXPECT_EQ(readFile(path("again.bin")), kept) << "its clusters must not have been reused";
}

TEST_F(ImagetoolCliTest, OpensHdfContainersFat12AndPartitionsOfAnyType) {
    writeFile(path("pc/sub/deep.txt"), "deep");
    writeFile(path("pc/top.bin"), pattern(70000, 't'));

    const fs::path hdf = path("next.hdf");
    toolOk({"create", hdf, "64M", "NEXT"});
    const auto header = readBytes(hdf, 0, 11);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 7), "RS-IDE\x1A");
    const std::uint64_t dataOffset = header[9] | (header[10] << 8);
    EXPECT_EQ(fs::file_size(hdf), 64 * kMiB + dataOffset);

    const fs::path fat12 = makeBareImage(12, "fat12.img", 8 * kMiB);
    const fs::path otherType = makeImage(ImageKind::Partitioned, "linux-type.img");
    writeBytes(otherType, 0x1BE + 4, {0x83});
    for (const fs::path& image : {hdf, fat12, otherType}) {
        SCOPED_TRACE(image.filename().string());
        toolOk({"put", image, path("pc"), "/copy"});
        EXPECT_EQ(toolOk({"ls", image, "/copy"}), "[DIR]\tsub\n70000\ttop.bin\n");
        toolOk({"get", image, "/copy", path("back-" + image.filename().string())});
        EXPECT_EQ(describeTree(path("back-" + image.filename().string())),
                  describeTree(path("pc")));
    }
    EXPECT_EQ(fsck(fat12), 0);
    const std::string hdfVolume = hdf.string() + "@@" + std::to_string(dataOffset + kMiB);
    const RunResult listed = mtools("mdir", {"-i", hdfVolume, "-b", "::/copy"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("top.bin"), std::string::npos) << listed.out;
    const RunResult label = mtools("mlabel", {"-i", hdfVolume, "-s", "::"});
    EXPECT_NE(label.out.find("NEXT"), std::string::npos) << label.out;

    // A version 1.0 header is shorter: the data offset in the header is what counts.
    const fs::path v10 = path("old.hdf");
    const fs::path bare = makeBareImage(16, "bare.img", 16 * kMiB);
    std::vector<std::uint8_t> v10Header = readBytes(hdf, 0, 128);
    v10Header[7] = 0x10;
    v10Header[9] = 0x80;
    v10Header[10] = 0x00;
    writeFile(v10, std::string(v10Header.begin(), v10Header.end()));
    writeBytes(v10, v10Header.size(), readBytes(bare, 0, 16 * kMiB));
    toolOk({"put", v10, path("pc/top.bin"), "/top.bin"});
    const RunResult v10Listed = mtools("mdir", {"-i", v10.string() + "@@128", "-b", "::/"});
    EXPECT_NE(v10Listed.out.find("top.bin"), std::string::npos) << v10Listed.out << v10Listed.err;

    writeBytes(hdf, 8, {0x01}); // halved sectors
    const RunResult halved = tool({"ls", hdf, ""});
    EXPECT_NE(halved.exitCode, 0);
    EXPECT_EQ(halved.out.rfind("Error: ", 0), 0u);
    EXPECT_NE(halved.out.find("halved"), std::string::npos) << halved.out;
}

// A link back up the PC tree would make put copy a folder into itself until paths run out.
TEST_F(ImagetoolCliTest, PutRefusesFolderLinksInsteadOfLoopingThroughThem) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    writeFile(path("tree/a/file.txt"), "f");
    fs::create_directory_symlink("..", path("tree/a/up"));
    const RunResult result = tool({"put", image, path("tree"), "/tree"}, std::chrono::seconds(20));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("link to a folder"), std::string::npos) << result.err;
    EXPECT_EQ(toolOk({"ls", image, "/tree/a"}), "1\tfile.txt\n");
    EXPECT_EQ(fsck(image), 0);
}

// Names sharing their first letters used to make the 8.3 name search cubic; they must all
// land with distinct short names that other readers accept.
TEST_F(ImagetoolCliTest, ManyNamesSharingAPrefixStayDistinctAndClean) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    for (int i = 0; i < 300; ++i) {
        writeFile(path("frames/sprite_frame_" + std::to_string(1000 + i) + ".nxi"),
                  std::to_string(i));
    }
    toolOk({"put", image, path("frames"), "/frames"});
    EXPECT_EQ(fsck(image), 0);
    const RunResult listed = mtools("mdir", {"-i", image.string(), "-b", "::/frames"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 300);
    toolOk({"get", image, "/frames", path("back")});
    EXPECT_EQ(describeTree(path("back")), describeTree(path("frames")));
}

} // namespace
} // namespace corvel::test

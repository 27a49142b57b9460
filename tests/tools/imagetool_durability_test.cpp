// SPDX-License-Identifier: GPL-3.0-or-later
// What keeps an image sound beyond a single run: writes stay inside the volume's partition,
// dependent writes are ordered on the medium, two runs on one image are kept apart, and a
// write that meets damage changes nothing.
#include "fat_oracle.h"
#include "fat_test_image.h"
#include "imagetool_fixture.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1ull << 20;

std::string pattern(std::size_t bytes, char seed) {
    std::string text(bytes, ' ');
    for (std::size_t i = 0; i < bytes; ++i) {
        text[i] = static_cast<char>(seed + (i * 7 + i / 509) % 23);
    }
    return text;
}

// A boot sector that claims twice the sectors of its partition: the tool must not follow it
// into the partition after it.
TEST_F(ImagetoolCliTest, AVolumeLargerThanItsPartitionIsRefusedAndTheNextPartitionKept) {
    const fs::path image = path("p.img");
    { std::ofstream create(image); }
    fs::resize_file(image, 32 * kMiB);
    // Partition 1: sectors 2048-10239 (FAT16 type); partition 2 from 10240 to the end.
    std::vector<std::uint8_t> mbr(512, 0);
    const auto entry = [&](std::size_t index, std::uint8_t type, std::uint32_t start,
                           std::uint32_t sectors) {
        const std::size_t at = 0x1BE + index * 16;
        mbr[at + 4] = type;
        for (int i = 0; i < 4; ++i) {
            mbr[at + 8 + i] = static_cast<std::uint8_t>(start >> (8 * i));
            mbr[at + 12 + i] = static_cast<std::uint8_t>(sectors >> (8 * i));
        }
    };
    entry(0, 0x06, 2048, 8192);
    entry(1, 0x83, 10240, 65536 - 10240);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    writeBytes(image, 0, mbr);
    const RunResult made = runProgram(
        {findProgram("mkfs.fat"), "-F", "16", "--offset", "2048", image.string(), "16384"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::uint64_t second = 10240ull * 512;
    const std::vector<std::uint8_t> marks(fs::file_size(image) - second, 0x5A);
    writeBytes(image, second, marks);
    const auto before = readBytes(image, 0, static_cast<std::size_t>(fs::file_size(image)));
    writeFile(path("big.bin"), pattern(6 * kMiB, 'b'));

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"put", image, path("big.bin"), "/big.bin"}, {"mkdir", image, "/D"}, {"ls", image}}) {
        SCOPED_TRACE(args[0]);
        const RunResult result = tool(args);
        EXPECT_EQ(result.exitCode, 1);
        const std::string& report = args[0] == "ls" ? result.out : result.err;
        EXPECT_TRUE(std::regex_search(report, std::regex("^Error: .*more than its partition")))
            << report;
    }
    EXPECT_TRUE(readBytes(image, 0, before.size()) == before) << "the image changed";
}

// The order of writes and fdatasync calls as strace sees them: which region of the volume
// each write went to, and "sync" for each barrier.
class ImagetoolBarrierTest : public ImagetoolCliTest {
protected:
    std::vector<std::string> tracedRun(const fs::path& image, std::vector<std::string> args) {
        const FatLayout layout = readLayout(image);
        // LeakSanitizer cannot run under ptrace.
        std::vector<std::string> argv = {
            "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", findProgram("strace"), "-qq",
            "-e",           "trace=pwrite64,fdatasync",    IMAGETOOL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult run = runProgram(argv);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> events;
        std::istringstream lines(run.err);
        const std::regex write(R"(^pwrite64\(\d+, .*, (\d+), (\d+)\) = )");
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (line.rfind("fdatasync(", 0) == 0) {
                events.push_back("sync");
            } else if (std::regex_search(line, match, write)) {
                const std::uint64_t at = std::stoull(match[2]);
                events.push_back(at < layout.fatOffset(0)   ? "boot"
                                 : at < layout.rootOffset() ? "fat"
                                 : at < layout.dataOffset() ? "root"
                                                            : "data");
            }
        }
        return events;
    }

    // Whether every write to `first` comes before a sync that comes before every write to
    // `then`.
    static bool syncedBetween(const std::vector<std::string>& events, const std::string& first,
                              const std::string& then) {
        std::size_t lastFirst = 0;
        std::size_t firstThen = events.size();
        for (std::size_t i = 0; i < events.size(); ++i) {
            lastFirst = events[i] == first ? i : lastFirst;
            firstThen = events[i] == then && firstThen == events.size() ? i : firstThen;
        }
        for (std::size_t i = lastFirst; i < firstThen; ++i) {
            if (events[i] == "sync") {
                return lastFirst < firstThen;
            }
        }
        return false;
    }
};

TEST_F(ImagetoolBarrierTest, DependentWritesReachTheMediumInOrderAndTheRunEndsSynced) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    writeFile(path("old.bin"), pattern(40000, 'o'));
    writeFile(path("new.bin"), pattern(50000, 'n'));
    toolOk({"put", image, path("old.bin"), "/old.bin"});

    struct Case final {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<const char*, const char*>> ordered;
    };
    const std::vector<Case> cases = {
        // The content and its chain before the entry that points at them.
        {"put", {"put", image, path("new.bin"), "/new.bin"}, {{"data", "root"}, {"fat", "root"}}},
        // An overwrite frees the old chain only once the entry no longer uses it.
        {"overwrite", {"put", image, path("new.bin"), "/old.bin"}, {{"data", "root"}}},
        // The entry goes before its clusters are freed.
        {"rm", {"rm", image, "/new.bin"}, {{"root", "fat"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto events = tracedRun(image, c.args);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "sync") << "the run ends before its writes are on the medium";
        for (const auto& [first, then] : c.ordered) {
            EXPECT_TRUE(syncedBetween(events, first, then)) << first << " then " << then;
        }
    }
    EXPECT_TRUE(checkWithFsck(image).clean);
}

// Two writers started together: the second waits for the first instead of allocating the
// same free clusters.
TEST_F(ImagetoolCliTest, ConcurrentWritersTakeTurnsAndLeaveASoundImage) {
    const fs::path image = makeBareImage(32, "disk.img", 64 * kMiB);
    writeFile(path("a/one.bin"), pattern(6 * kMiB, 'a'));
    writeFile(path("b/two.bin"), pattern(6 * kMiB, 'b'));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string target = "/r" + std::to_string(round);
        auto first = std::async(std::launch::async, [&] {
            return tool({"put", image, path("a/one.bin"), target + "a.bin"});
        });
        auto second = std::async(std::launch::async, [&] {
            return tool({"put", image, path("b/two.bin"), target + "b.bin"});
        });
        const RunResult one = first.get();
        const RunResult two = second.get();
        EXPECT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(two.exitCode, 0) << two.err;
    }
    const FsckVerdict fsck = checkWithFsck(image);
    EXPECT_TRUE(fsck.clean) << fsck.report;
    const fs::path out = path("out");
    ASSERT_EQ(copyOutWithMtools(image, "", out), "");
    for (int round = 0; round < 3; ++round) {
        const std::string prefix = "r" + std::to_string(round);
        EXPECT_TRUE(readFile(out / (prefix + "a.bin")) == readFile(path("a/one.bin")));
        EXPECT_TRUE(readFile(out / (prefix + "b.bin")) == readFile(path("b/two.bin")));
    }
}

// A reader holding the image lets other readers in but keeps a writer out; the writer gives
// up after its wait with a line saying why.
TEST_F(ImagetoolCliTest, AWriterGivesUpOnAnImageInUse) {
    const fs::path image = makeBareImage(16, "disk.img", 16 * kMiB);
    writeFile(path("x.txt"), "x");
    toolOk({"put", image, path("x.txt"), "/x.txt"});
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_EQ(toolOk({"ls", image}), "1\tx.txt\n");
    const auto before = readFile(image);
    const auto started = std::chrono::steady_clock::now();
    const RunResult writer = tool({"rm", image, "/x.txt"}, std::chrono::seconds(60));
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(fd);
    EXPECT_EQ(writer.exitCode, 1);
    EXPECT_NE(writer.err.find("image in use by another process"), std::string::npos) << writer.err;
    EXPECT_GE(waited, std::chrono::seconds(9)) << "it should wait for the other run first";
    EXPECT_TRUE(readFile(image) == before);
    toolOk({"rm", image, "/x.txt"});
}

// A write that finds its own folder or chain damaged stops with a "damaged" line before
// writing anything: going on would free part of a tree and leave the rest lost.
TEST_F(ImagetoolCliTest, WritesOnDamagedChainsFailAndChangeNothing) {
    const fs::path base = makeBareImage(16, "base.img", 16 * kMiB);
    writeFile(path("pc/D/inner.bin"), pattern(30000, 'i'));
    writeFile(path("pc/D/E/deep.txt"), "deep");
    writeFile(path("pc/F.BIN"), pattern(30000, 'f'));
    toolOk({"put", base, path("pc/D"), "/D"});
    toolOk({"put", base, path("pc/F.BIN"), "/F.BIN"});
    const FatLayout layout = readLayout(base);
    const auto folder = findShortEntry(base, layout, 0, "D          ");
    const auto file = findShortEntry(base, layout, 0, "F       BIN");
    ASSERT_TRUE(folder && file);
    const auto inner = findShortEntry(base, layout, folder->firstCluster, "INNER   BIN");
    ASSERT_TRUE(inner);

    struct Case final {
        const char* name;
        std::uint32_t cluster; // its FAT entry is made to point back at `to`
        std::uint32_t to;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"rm of a folder whose chain loops",
         folder->firstCluster,
         folder->firstCluster,
         {"rm", "/D"}},
        {"rm of a folder holding a looping file",
         inner->firstCluster + 1,
         inner->firstCluster,
         {"rm", "/D"}},
        {"rm of a looping file", file->firstCluster + 2, file->firstCluster, {"rm", "/F.BIN"}},
        {"overwrite of a looping file",
         file->firstCluster + 2,
         file->firstCluster,
         {"put", path("pc/F.BIN"), "/F.BIN"}},
        {"put into a looping folder",
         folder->firstCluster,
         folder->firstCluster,
         {"put", path("pc/F.BIN"), "/D/new.bin"}},
    };
    const fs::path image = path("work.img");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(base, image, fs::copy_options::overwrite_existing);
        setFatEntry(image, layout, c.cluster, c.to);
        const std::string before = readFile(image);
        std::vector<std::string> args = {c.args[0], image.string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const RunResult result = tool(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(std::regex_search(result.err, std::regex("^Error: .*damaged"))) << result.err;
        EXPECT_TRUE(readFile(image) == before) << "the image changed";
    }
}

} // namespace
} // namespace corvel::test

// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and crafted images: the tool must end quickly with one Error line, a non-zero exit,
// and write nothing outside the folder it was asked to write to.
#include "fat_oracle.h"
#include "fat_test_image.h"
#include "imagetool_fixture.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;

// Builds FAT volumes with mkfs.fat and mtools, damages them in place through FAT helpers and raw
// byte writes, then runs the tool on them. Each HostileCase's make callback builds and damages its
// own image and returns the tool's arguments. expectRefusals runs them with a one-second limit,
// counts Error lines, compares snapshots of the test folder taken before and after, and has the
// tool's check and fsck.fat judge the same image. The second test crafts a folder whose entries
// carry escaping or unusable names, and requires get to write only under its destination.
constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint32_t kEndOfChain = 0x0FFFFFFF;

// Type, size and modification time of everything below `root` except `skip`: what a run
// may not have touched.
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // The destination subtree is skipped whole: disable_recursion_pending stops the iterator
        // from descending into it, so whatever the run writes there is not compared.
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        // lstat describes a link itself and opens nothing, so a FIFO among the entries is recorded
        // without blocking.
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        // A folder's own time changes when the destination is made inside it; what a folder
        // holds shows as entries of its own.
        seen[fs::relative(it->path(), root).string()] =
            S_ISDIR(info.st_mode)
                ? std::string("folder")
                : std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                      std::to_string(info.st_mtim.tv_sec) + "." +
                      std::to_string(info.st_mtim.tv_nsec);
    }
    return seen;
}

std::size_t linesStartingWith(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        // rfind starting at 0 matches only at the beginning of the line; an empty prefix therefore
        // matches every line.
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

struct HostileCase final {
    std::string name;
    // Damages the image; returns the tool's arguments.
    std::function<std::vector<std::string>(const fs::path& out)> make;
    // fsck.fat passes this damage, which the tool's own commands refuse: check must still
    // report it rather than agree.
    bool fsckPasses = false;
};

class ImagetoolHostileImageTest : public ImagetoolCliTest {
protected:
    // A FAT16 (or FAT32) volume made and filled by mkfs.fat and mtools alone: BIG.BIN over
    // ten clusters, and DIR holding one file.
    fs::path makeBase(const std::string& name, int fatBits = 16) {
        const fs::path image = path(name);
        EXPECT_TRUE(makeMkfsVolume(image, fatBits, (fatBits == 32 ? 40 : 16) * kMiB));
        writeFile(path("src/BIG.BIN"), std::string(10 * 2048 + 100, 'b'));
        writeFile(path("src/IN.TXT"), "inside");
        const std::string drive = mtoolsDrive(image);
        EXPECT_EQ(mtools("mcopy", {"-i", drive, path("src/BIG.BIN").string(), "::/"}).exitCode, 0);
        EXPECT_EQ(mtools("mmd", {"-i", drive, "::/DIR"}).exitCode, 0);
        EXPECT_EQ(mtools("mcopy", {"-i", drive, path("src/IN.TXT").string(), "::/DIR/"}).exitCode,
                  0);
        return image;
    }

    // Turns the unused slots of a folder cluster into deleted entries, so that a reader has
    // to follow the chain to its end instead of stopping at an end-of-folder mark.
    void fillWithDeletedEntries(const fs::path& image, const FatLayout& layout,
                                std::uint32_t cluster) {
        // Slots are 32 bytes each; a first byte of 0 marks the end of the folder and 0xE5 a
        // deleted entry, so after this loop no slot in the cluster ends the listing.
        auto bytes = readBytes(image, layout.clusterOffset(cluster), layout.clusterBytes());
        for (std::size_t at = 0; at < bytes.size(); at += 32) {
            if (bytes[at] == 0) {
                bytes[at] = 0xE5;
            }
        }
        writeBytes(image, layout.clusterOffset(cluster), bytes);
    }

    // The tool's check calls the image damaged exactly when fsck.fat does (all the damaged
    // images here are bare volumes, which fsck.fat reads in place).
    void expectCheckAgreesWithFsck(const fs::path& image, bool fsckPasses) {
        // The FIFO and folder cases leave no regular file, so neither check nor fsck.fat is run on
        // them.
        if (!fs::is_regular_file(image)) {
            return;
        }
        const RunResult checked = tool({"check", image.string()}, std::chrono::seconds(10));
        const RunResult fsck = runProgram({findProgram("fsck.fat"), "-n", image.string()});
        // Both expectations hold together: fsck.fat must pass the image exactly when fsckPasses is
        // set, yet the tool's check must exit 1 in every case.
        EXPECT_EQ(fsck.exitCode == 0, fsckPasses) << fsck.out << fsck.err;
        EXPECT_EQ(checked.exitCode, 1)
            << "check: " << checked.out << checked.err << "fsck.fat: " << fsck.out << fsck.err;
    }

    // Each case ends within a second, non-zero, with one Error line, and nothing outside
    // its destination folder changes.
    void expectRefusals(const std::vector<HostileCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path out = path("out");
            fs::create_directories(out);
            const std::vector<std::string> args = c.make(out);
            // Taken after make has built and damaged the image, so only the tool run itself is
            // compared.
            const auto before = snapshot(m_dir, out);
            const RunResult result = tool(args, std::chrono::seconds(1));
            EXPECT_FALSE(result.timedOut) << "still running after a second";
            EXPECT_GT(result.exitCode, 0);
            // For ls the Error line is read from stdout; for every other command it is read from
            // stderr.
            const std::string& report = args[0] == "ls" ? result.out : result.err;
            EXPECT_EQ(linesStartingWith(report, "Error"), 1u) << report;
            EXPECT_EQ(snapshot(m_dir, out), before) << "something outside the destination changed";
            // args[1] is the image path in every case.
            expectCheckAgreesWithFsck(args[1], c.fsckPasses);
            // The destination is deleted so the next case starts with an empty one.
            fs::remove_all(out);
        }
    }
};

TEST_F(ImagetoolHostileImageTest, DamagedImagesEndWithOneErrorLineAndWriteNothingOutside) {
    const auto entry = [](const fs::path& image, const FatLayout& layout, const char* shortName,
                          std::uint32_t folder = 0) {
        const auto found = findShortEntry(image, layout, folder, shortName);
        EXPECT_TRUE(found.has_value()) << shortName;
        return found.value_or(FoundEntry{});
    };
    const std::vector<HostileCase> cases = {
        {"file chain loops back before its size is reached",
         [&](const fs::path& out) -> std::vector<std::string> {
             const fs::path image = makeBase("loop.img");
             const FatLayout layout = readLayout(image);
             const FoundEntry big = entry(image, layout, "BIG     BIN");
             // Taking BIG.BIN's clusters as consecutive, the third cluster's entry now points back
             // to the first, a three-cluster cycle that never reaches an end mark.
             setFatEntry(image, layout, big.firstCluster + 2, big.firstCluster);
             return {"get", image.string(), "/BIG.BIN", (out / "big.bin").string()};
         }},
        {"folder chain loops (ls)",
         [&](const fs::path&) -> std::vector<std::string> {
             const fs::path image = makeBase("dirloop.img");
             const FatLayout layout = readLayout(image);
             const FoundEntry dir = entry(image, layout, "DIR        ");
             fillWithDeletedEntries(image, layout, dir.firstCluster);
             // DIR's only cluster is made to point to itself, an endless one-cluster chain.
             setFatEntry(image, layout, dir.firstCluster, dir.firstCluster);
             return {"ls", image.string(), "/DIR"};
         }},
        {"FAT32 root chain loops",
         [&](const fs::path&) -> std::vector<std::string> {
             const fs::path image = makeBase("root32.img", 32);
             const FatLayout layout = readLayout(image);
             // On FAT32 the root folder is a cluster chain starting at layout.rootCluster, so it
             // can loop the same way a subfolder does.
             fillWithDeletedEntries(image, layout, layout.rootCluster);
             setFatEntry(image, layout, layout.rootCluster, layout.rootCluster);
             return {"ls", image.string(), ""};
         }},
        {"first cluster out of range",
         [&](const fs::path& out) -> std::vector<std::string> {
             const fs::path image = makeBase("range.img");
             const FatLayout layout = readLayout(image);
             const FoundEntry big = entry(image, layout, "BIG     BIN");
             // Bytes 26 and 27 of a directory entry hold the low word of the first cluster;
             // little-endian F0 FF gives 0xFFF0 = 65520, more clusters than a 16 MiB volume can
             // hold.
             writeBytes(image, big.offset + 26, {0xF0, 0xFF});
             return {"get", image.string(), "/BIG.BIN", (out / "big.bin").string()};
         }},
        {"chain leads out of range",
         [&](const fs::path& out) -> std::vector<std::string> {
             const fs::path image = makeBase("chain.img");
             const FatLayout layout = readLayout(image);
             const FoundEntry big = entry(image, layout, "BIG     BIN");
             // Data clusters are numbered from 2 to clusterCount() + 1, so clusterCount() + 5 lies
             // beyond the last one.
             setFatEntry(image, layout, big.firstCluster + 1, layout.clusterCount() + 5);
             return {"get", image.string(), "/BIG.BIN", (out / "big.bin").string()};
         }},
        {"chain ends before the file does",
         [&](const fs::path& out) -> std::vector<std::string> {
             const fs::path image = makeBase("short.img");
             const FatLayout layout = readLayout(image);
             const FoundEntry big = entry(image, layout, "BIG     BIN");
             // The third cluster is marked as the end, leaving a three-cluster chain for a file
             // that needs more.
             setFatEntry(image, layout, big.firstCluster + 2, kEndOfChain);
             return {"get", image.string(), "/BIG.BIN", (out / "big.bin").string()};
         }},
        {"folder longer than 65,536 entries",
         [&](const fs::path&) -> std::vector<std::string> {
             const fs::path image = makeBase("long.img");
             const FatLayout layout = readLayout(image);
             const FoundEntry dir = entry(image, layout, "DIR        ");
             fillWithDeletedEntries(image, layout, dir.firstCluster);
             // Enough clusters for 65,536 entries of 32 bytes, plus eight more; with 2048-byte
             // clusters that is 2,097,152 / 2048 + 8 = 1032 clusters, or 66,048 slots.
             const std::uint32_t clusters = 65536 * 32 / layout.clusterBytes() + 8;
             const std::uint32_t first = layout.clusterCount() - clusters;
             setFatEntry(image, layout, dir.firstCluster, first);
             writeBytes(image, layout.clusterOffset(first),
                        std::vector<std::uint8_t>(clusters * layout.clusterBytes(), 0xE5));
             // Links each cluster to the next; the last one gets the end mark below.
             for (std::uint32_t c = first; c + 1 < first + clusters; ++c) {
                 setFatEntry(image, layout, c, c + 1);
             }
             setFatEntry(image, layout, first + clusters - 1, kEndOfChain);
             return {"ls", image.string(), "/DIR"};
         },
         true}, // FAT allows no more; fsck.fat does not look
        {"bytes per sector 0",
         [&](const fs::path&) -> std::vector<std::string> {
             const fs::path image = makeBase("bps.img");
             // Offset 11 of the boot sector is the two-byte bytes-per-sector field.
             writeBytes(image, 11, {0, 0});
             return {"ls", image.string(), ""};
         }},
        {"sectors per cluster 3",
         [&](const fs::path&) -> std::vector<std::string> {
             const fs::path image = makeBase("spc.img");
             // Offset 13 is sectors per cluster, which FAT requires to be a power of two.
             writeBytes(image, 13, {3});
             return {"ls", image.string(), ""};
         }},
        {"no FAT",
         [&](const fs::path&) -> std::vector<std::string> {
             const fs::path image = makeBase("nofat.img");
             // Offset 16 is the number of FAT copies.
             writeBytes(image, 16, {0});
             return {"ls", image.string(), "/DIR"};
         }},
        {"FAT beyond the end of the image",
         [&](const fs::path&) -> std::vector<std::string> {
             const fs::path image = makeBase("fatsize.img");
             // Offset 22 is the FAT16 sectors-per-FAT field; 0xFFFF sectors of FAT cannot fit in a
             // 16 MiB image.
             writeBytes(image, 22, {0xFF, 0xFF});
             return {"ls", image.string(), "/DIR"};
         }},
        {"truncated image",
         [&](const fs::path& out) -> std::vector<std::string> {
             const fs::path image = makeBase("cut.img");
             const FatLayout layout = readLayout(image);
             const FoundEntry big = entry(image, layout, "BIG     BIN");
             // The file now ends 3000 bytes into BIG.BIN's first cluster, so the rest of its data
             // lies past the end of the image.
             fs::resize_file(image, layout.clusterOffset(big.firstCluster) + 3000);
             return {"get", image.string(), "/BIG.BIN", (out / "big.bin").string()};
         }},
        {"FIFO named x.img (ls)",
         [&](const fs::path&) -> std::vector<std::string> {
             ::mkfifo(path("x.img").c_str(), 0600);
             // The FIFO has no writer, so opening it for reading would block; the one-second limit
             // turns such a hang into a timeout failure.
             return {"ls", path("x.img").string(), ""};
         }},
        {"FIFO named x.img (put)",
         [&](const fs::path&) -> std::vector<std::string> {
             ::mkfifo(path("y.img").c_str(), 0600);
             writeFile(path("src/f.txt"), "f");
             // Here the FIFO has no reader, so a put that opens it for writing would block in the
             // same way.
             return {"put", path("y.img").string(), path("src/f.txt").string(), "/f.txt"};
         }},
        {"a folder named z.img",
         [&](const fs::path&) -> std::vector<std::string> {
             fs::create_directories(path("z.img"));
             // A folder carrying an image name has to be refused as an image.
             return {"ls", path("z.img").string(), ""};
         }},
    };
    expectRefusals(cases);
}

// A folder fetched with get that holds entries naming places outside it, "..", or characters
// no PC file name can hold: those are skipped with a line each, the rest still arrives, and
// the run ends non-zero.
TEST_F(ImagetoolHostileImageTest, GetOfAFolderStaysInsideItsDestination) {
    const fs::path image = makeBase("evil.img");
    const std::string drive = mtoolsDrive(image);
    ASSERT_EQ(mtools("mmd", {"-i", drive, "::/EVIL"}).exitCode, 0);
    for (const char* name : {"GOOD.TXT", "PLACE1.TXT", "PLACE2.TXT", "PLACE3.TXT",
                             "placeholder long one.txt", "placeholder long two.txt"}) {
        // GOOD.TXT holds "good", and every other file holds its own name, so each file can be
        // recognised wherever it lands.
        writeFile(path("src/evil") / name, name[0] == 'G' ? "good" : name);
        ASSERT_EQ(
            mtools("mcopy", {"-i", drive, (path("src/evil") / name).string(), "::/EVIL/"}).exitCode,
            0);
    }
    const FatLayout layout = readLayout(image);
    const auto folder = findShortEntry(image, layout, 0, "EVIL       ");
    ASSERT_TRUE(folder.has_value());
    const auto rename = [&](const char* shortName, const std::string& bytes) {
        const auto found = findShortEntry(image, layout, folder->firstCluster, shortName);
        ASSERT_TRUE(found.has_value()) << shortName;
        // Writes the bytes over the start of the 32-byte entry, which is its 11-byte short name.
        writeBytes(image, found->offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    rename("PLACE1  TXT", "../\x90    TXT"); // "../É.TXT" in the DOS code page
    // The length argument keeps the embedded zero byte, where a plain C-string literal would end.
    rename("PLACE2  TXT", std::string("AB\0CD   TXT", 11));
    // ".." padded with spaces to 11 bytes, the short name of a parent-folder entry.
    rename("PLACE3  TXT", "..         ");
    // These two entries are found by the numbered short aliases that their long names were given
    // when copied in.
    const auto longOne = findShortEntry(image, layout, folder->firstCluster, "PLACEH~1TXT");
    const auto longTwo = findShortEntry(image, layout, folder->firstCluster, "PLACEH~2TXT");
    ASSERT_TRUE(longOne && longTwo);
    // One long name climbs two folders up; the other reaches into subfolders.
    rewriteLongName(image, longOne->offset, u"../../escaped.txt");
    rewriteLongName(image, longTwo->offset, u"sub/dir/evil.txt");

    const fs::path destination = path("deep/a/out/EVIL");
    // Files where an escaping name would land: they must stay as they are.
    writeFile(path("deep/a/out/É.TXT"), "mine");
    writeFile(path("deep/escaped.txt"), "mine");
    const auto before = snapshot(m_dir, destination);
    const RunResult result =
        tool({"get", image.string(), "/EVIL", destination.string()}, std::chrono::seconds(5));
    EXPECT_GT(result.exitCode, 0);
    EXPECT_EQ(readFile(destination / "GOOD.TXT"), "good");
    // An empty prefix matches every line, so this counts all lines on stderr.
    EXPECT_GE(linesStartingWith(result.err, ""), 3u) << result.err;
    EXPECT_EQ(snapshot(m_dir, destination), before) << "written outside the destination";
    // A name with slashes must not create subfolders inside the destination either.
    EXPECT_FALSE(fs::exists(destination / "sub"));
}

} // namespace
} // namespace corvel::test

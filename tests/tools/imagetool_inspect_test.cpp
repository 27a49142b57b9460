// SPDX-License-Identifier: GPL-3.0-or-later
// info and check: what the tool says about an image must match what dosfstools and mtools
// read from it, and check must call an image damaged exactly when fsck.fat does, without
// changing a byte of it.
#include "fat_oracle.h"
#include "fat_test_image.h"
#include "imagetool_fixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;

// Compares the tool's info and check output with what fsck.fat and mdir report on the same images.
// infoFields and firstMatch turn each program's text into values; fsckVerbose first copies a
// volume that does not start at offset 0 out to its own file. The first test builds bare,
// partitioned and HDF images with mkfs.fat or the tool's create, puts the same files in each, and
// matches seven info fields. The second damages a freshly filled volume one way per case and
// requires check to agree with checkWithFsck, print the expected finding and leave the image byte
// for byte unchanged. The third gives both commands a file of plain text.
constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint32_t kEndOfChain = 0x0FFFFFFF;

std::map<std::string, std::string> infoFields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first ": ", so a value may itself contain ": "; a line without one fails
        // the test and is left out.
        const std::size_t colon = line.find(": ");
        EXPECT_NE(colon, std::string::npos) << line;
        if (colon != std::string::npos) {
            fields[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }
    return fields;
}

std::string firstMatch(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "<none>";
}

class ImagetoolInspectTest : public ImagetoolCliTest {
protected:
    // fsck.fat -v's description of the volume, which reads the boot sector on its own.
    std::string fsckVerbose(const fs::path& image) const {
        const FatLayout layout = readLayout(image);
        fs::path volume = image;
        // A volume inside a partition or HDF is copied out to image + ".volume", checked there and
        // then removed; a volume at offset 0 is checked in place.
        if (layout.volume != 0) {
            volume = image.string() + ".volume";
            copySparse(image, layout.volume, layout.volumeBytes(), volume);
        }
        const RunResult run = runProgram({findProgram("fsck.fat"), "-n", "-v", volume.string()});
        if (volume != image) {
            fs::remove(volume);
        }
        return run.out + run.err;
    }

    // A volume made and filled by mkfs.fat and mtools alone: BIG.BIN over ten clusters,
    // SMALL.TXT, and DIR holding IN.TXT.
    fs::path makeFilled(const std::string& name, int fatBits) {
        const fs::path image = path(name);
        EXPECT_TRUE(makeMkfsVolume(image, fatBits, (fatBits == 32 ? 40 : 16) * kMiB));
        const FatLayout layout = readLayout(image);
        // Ten whole clusters plus 100 bytes, so the file needs 11 clusters whatever cluster size
        // mkfs.fat chose; the damage cases below depend on that count.
        writeFile(path("src/BIG.BIN"), std::string(10 * layout.clusterBytes() + 100, 'b'));
        writeFile(path("src/SMALL.TXT"), "small");
        writeFile(path("src/IN.TXT"), "inside");
        const std::string drive = mtoolsDrive(image);
        for (const char* file : {"BIG.BIN", "SMALL.TXT"}) {
            EXPECT_EQ(mtools("mcopy", {"-i", drive, (path("src") / file).string(), "::/"}).exitCode,
                      0);
        }
        EXPECT_EQ(mtools("mmd", {"-i", drive, "::/DIR"}).exitCode, 0);
        EXPECT_EQ(mtools("mcopy", {"-i", drive, path("src/IN.TXT").string(), "::/DIR/"}).exitCode,
                  0);
        return image;
    }
};

TEST_F(ImagetoolInspectTest, InfoMatchesWhatFsckAndMtoolsRead) {
    struct Case {
        std::string name;
        std::function<fs::path()> make;
        std::string container;
        std::string type;
    };
    const auto mkfs = [&](const std::string& name, int bits, std::uint64_t bytes,
                          std::vector<std::string> options) {
        const fs::path image = path(name);
        // writeFile creates an empty file, which resize_file then grows to the requested size
        // before mkfs.fat runs.
        writeFile(image, "");
        fs::resize_file(image, bytes);
        std::vector<std::string> args = {findProgram("mkfs.fat"), "-F", std::to_string(bits)};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(image.string());
        EXPECT_EQ(runProgram(args).exitCode, 0);
        return image;
    };
    const std::vector<Case> cases = {
        {"mkfs FAT12 with label and serial",
         [&] {
             // The serial given here is checked at the end of the test in the form info prints it.
             return mkfs("a.img", 12, 4 * kMiB, {"-n", "SPECCY", "-i", "1234ABCD"});
         },
         "bare", "FAT12"},
        {"mkfs FAT32 without a label", [&] { return mkfs("b.img", 32, 40 * kMiB, {}); }, "bare",
         "FAT32"},
        {"mkfs FAT16 in the second partition",
         [&] {
             const fs::path image = path("c.img");
             EXPECT_TRUE(makeMkfsPartitioned(image, 16, 24 * kMiB));
             return image;
         },
         "MBR partition 2", "FAT16"},
        {"mkfs FAT16 in an HDF file",
         [&] {
             wrapInHdf(mkfs("d.img", 16, 16 * kMiB, {"-n", "NEXT"}), path("d.hdf"));
             return path("d.hdf");
         },
         "HDF", "FAT16"},
        {"created FAT32 with a label",
         [&] {
             toolOk({"create", path("e.img").string(), "100M", "GAMES", "--fat32"});
             return path("e.img");
         },
         "MBR partition 1", "FAT32"},
        {"created HDF",
         [&] {
             toolOk({"create", path("f.hdf").string(), "32M"});
             return path("f.hdf");
         },
         "HDF, MBR partition 1", "FAT16"},
    };
    writeFile(path("files/one.bin"), std::string(70000, '1'));
    writeFile(path("files/two.txt"), "two");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = c.make();
        // Each image first gets the same files through the tool's own put, so free bytes are
        // compared on a volume that holds data.
        toolOk({"put", image.string(), path("files").string(), "/"});
        const auto info = infoFields(toolOk({"info", image.string()}));
        // at() throws on a missing field, which also fails the test.
        EXPECT_EQ(info.size(), 7u);
        EXPECT_EQ(info.at("container"), c.container);
        EXPECT_EQ(info.at("fat type"), c.type);

        const std::string fsck = fsckVerbose(image);
        // The regex takes the width from fsck's "N bit entries" text, and it is prefixed with FAT
        // to match the tool's field.
        EXPECT_EQ(info.at("fat type"), "FAT" + firstMatch(fsck, R"((\d+) bit entries)"));
        EXPECT_EQ(info.at("cluster size"), firstMatch(fsck, R"((\d+) bytes per cluster)"));
        EXPECT_EQ(info.at("total bytes"), firstMatch(fsck, R"(data clusters \((\d+) bytes\))"));

        const std::string dir = mtools("mdir", {"-i", mtoolsDrive(image), "::/"}).out;
        std::string freeBytes = firstMatch(dir, R"(([\d ]+) bytes free)");
        // The match may hold spaces between digit groups; removing them turns "1 234 567" into
        // "1234567".
        freeBytes.erase(std::remove(freeBytes.begin(), freeBytes.end(), ' '), freeBytes.end());
        EXPECT_EQ(info.at("free bytes"), freeBytes);
        const std::string label = firstMatch(dir, R"(Volume in drive : is (.*\S))");
        EXPECT_EQ(info.at("label"), label == "<none>" ? "" : label);
        EXPECT_EQ(info.at("serial"), firstMatch(dir, R"(Serial Number is (\S+))"));
    }
    // mkfs.fat was given 1234ABCD; info must print it as two groups of four joined by a dash.
    EXPECT_EQ(infoFields(toolOk({"info", path("a.img").string()})).at("serial"), "1234-ABCD");
}

// One way to damage a filled volume, the FAT width to build it with, and the text that check must
// print.
struct Damage final {
    std::string name;
    int fatBits = 16;
    // Damages the image; an empty finding means the image stays sound.
    std::function<void(const fs::path&, const FatLayout&)> apply;
    std::string finding;
};

TEST_F(ImagetoolInspectTest, CheckAgreesWithFsckOnCraftedImagesAndWritesNothing) {
    const auto entry = [](const fs::path& image, const FatLayout& layout, const char* shortName,
                          std::uint32_t folder = 0) {
        const auto found = findShortEntry(image, layout, folder, shortName);
        EXPECT_TRUE(found.has_value()) << shortName;
        return found.value_or(FoundEntry{});
    };
    const auto big = [&](const fs::path& image, const FatLayout& layout) {
        return entry(image, layout, "BIG     BIN");
    };
    const std::vector<Damage> cases = {
        {"sound FAT16", 16, [](const fs::path&, const FatLayout&) {}, ""},
        {"sound FAT32", 32, [](const fs::path&, const FatLayout&) {}, ""},
        {"file chain loops", 16,
         [&](const fs::path& image, const FatLayout& layout) {
             const auto file = big(image, layout);
             // Taking BIG.BIN's clusters as consecutive, the fifth cluster now links back to the
             // second, closing a loop inside the chain.
             setFatEntry(image, layout, file.firstCluster + 4, file.firstCluster + 1);
         },
         "loops"},
        {"two files share clusters", 32,
         [&](const fs::path& image, const FatLayout& layout) {
             const auto small = entry(image, layout, "SMALL   TXT");
             // SMALL.TXT's single cluster now continues into BIG.BIN's fourth, so from there on
             // both chains hold the same clusters.
             setFatEntry(image, layout, small.firstCluster, big(image, layout).firstCluster + 3);
         },
         "shares cluster"},
        {"chain leads past the end", 16,
         [&](const fs::path& image, const FatLayout& layout) {
             setFatEntry(image, layout, big(image, layout).firstCluster + 1,
                         layout.clusterCount() + 5);
         },
         "past the end"},
        {"first cluster outside the volume", 16,
         [&](const fs::path& image, const FatLayout& layout) {
             const auto dir = entry(image, layout, "DIR        ");
             const auto in = entry(image, layout, "IN      TXT", dir.firstCluster);
             // The low word of IN.TXT's first cluster becomes 0xFFF0, beyond the clusters of this
             // volume.
             writeBytes(image, in.offset + 26, {0xF0, 0xFF});
         },
         "past the end"},
        {"chain shorter than the size", 32,
         [&](const fs::path& image, const FatLayout& layout) {
             // The chain is cut after three clusters against the 11 that BIG.BIN needs, which
             // gives the expected finding text.
             setFatEntry(image, layout, big(image, layout).firstCluster + 2, kEndOfChain);
         },
         "needs 11 clusters, its chain has 3"},
        {"size shorter than the chain", 16,
         [&](const fs::path& image, const FatLayout& layout) {
             // Bytes 28 to 31 hold the little-endian file size, now 100: one cluster's worth
             // against a chain of 11.
             writeBytes(image, big(image, layout).offset + 28, {100, 0, 0, 0});
         },
         "needs 1 clusters, its chain has 11"},
        {"folder chain runs into a free cluster", 16,
         [&](const fs::path& image, const FatLayout& layout) {
             const auto dir = entry(image, layout, "DIR        ");
             // DIR's single cluster now links to a cluster near the end of the data area that no
             // file uses.
             setFatEntry(image, layout, dir.firstCluster, layout.clusterCount() - 20);
         },
         "runs into a free cluster"},
        {"folder's \"..\" names the folder itself", 32,
         [&](const fs::path& image, const FatLayout& layout) {
             const auto dir = entry(image, layout, "DIR        ");
             const std::uint32_t self = dir.firstCluster;
             // The second slot of a folder's first cluster is its ".." entry; bytes 20 and 26 take
             // the high and low words of the cluster it names, here the folder's own (self
             // 0x00012345 gives 01 00 and 45 23).
             writeBytes(
                 image, layout.clusterOffset(self) + 32 + 20,
                 {static_cast<std::uint8_t>(self >> 16), static_cast<std::uint8_t>(self >> 24)});
             writeBytes(image, layout.clusterOffset(self) + 32 + 26,
                        {static_cast<std::uint8_t>(self), static_cast<std::uint8_t>(self >> 8)});
         },
         "\"..\""},
        {"lost chain", 16,
         [&](const fs::path& image, const FatLayout& layout) {
             // Two clusters linked together and ended, but named by no entry.
             const std::uint32_t first = layout.clusterCount() - 20;
             setFatEntry(image, layout, first, first + 1);
             setFatEntry(image, layout, first + 1, kEndOfChain);
         },
         "2 lost clusters"},
        {"second FAT differs", 16,
         [&](const fs::path& image, const FatLayout& layout) {
             // FAT16 entries are two bytes, so this changes only the second FAT copy's entry for
             // cluster clusterCount() - 20.
             writeBytes(image, layout.fatOffset(1) + 2 * (layout.clusterCount() - 20),
                        {0xFF, 0xFF});
         },
         "FAT copy 2 differs"},
        {"FSInfo free count wrong", 32,
         [&](const fs::path& image, const FatLayout& layout) {
             // With 512-byte sectors, FSInfo is the sector right after the boot sector, and its
             // free-cluster count is the four bytes at 488, now 1.
             writeBytes(image, layout.volume + 512 + 488, {1, 0, 0, 0});
         },
         "FSInfo gives 1 free clusters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // check.img is rebuilt for every case; it and the sources are deleted at the end of the
        // loop so the next case starts fresh.
        const fs::path image = makeFilled("check.img", c.fatBits);
        c.apply(image, readLayout(image));
        const std::string before = readFile(image);
        const RunResult checked = tool({"check", image.string()});
        EXPECT_EQ(readFile(image), before) << "check changed the image";
        const FsckVerdict fsck = checkWithFsck(image);
        // A zero exit must coincide with fsck.fat finding the image clean.
        EXPECT_EQ(checked.exitCode == 0, fsck.clean) << checked.out << fsck.report;
        EXPECT_EQ(checked.exitCode, c.finding.empty() ? 0 : 1) << checked.out << checked.err;
        EXPECT_NE(checked.out.find(c.finding.empty() ? "no damage found" : c.finding),
                  std::string::npos)
            << checked.out;
        fs::remove(image);
        fs::remove_all(path("src"));
    }
}

TEST_F(ImagetoolInspectTest, CheckAndInfoRefuseWhatIsNoFatImage) {
    // 64 KiB of 'x' holds nothing that reads as a FAT boot sector.
    writeFile(path("text.img"), std::string(64 * 1024, 'x'));
    for (const char* command : {"check", "info"}) {
        const RunResult result = tool({command, path("text.img").string()});
        EXPECT_EQ(result.exitCode, 1) << command;
        // rfind at position 0 checks that stderr begins with "Error: ".
        EXPECT_EQ(result.err.rfind("Error: ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
} // namespace corvel::test

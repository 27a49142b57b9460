// SPDX-License-Identifier: GPL-3.0-or-later
// What a deploy script pays: put --update of a tree that is already in the image against
// mcopy copying the tree again, one changed file against none, and a small put into a large,
// filled FAT32 volume against a small one. Medians of alternating rounds.
#include "median.h"
#include "process_runner.h"
#include "timed_runs.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvel::bench::median;
using corvel::bench::program;
using corvel::bench::secondsOf;
using corvel::bench::writeFile;
using corvel::test::runProgram;
using Clock = std::chrono::steady_clock;

const std::string kTool = CORVEL_IMAGETOOL_PATH;
constexpr int kFolders = 30;
constexpr int kFiles = 1000;

// 1,000 files of 100 bytes to 20 KB in 30 folders, with long names as a game's assets have.
std::vector<fs::path> makeTree(const fs::path& root) {
    std::vector<fs::path> files;
    for (int i = 0; i < kFiles; ++i) {
        char folder[32];
        char name[48];
        std::snprintf(folder, sizeof folder, "level_%02d", i % kFolders);
        std::snprintf(name, sizeof name, "sprite_frame_%04d.nxi", i);
        fs::create_directories(root / folder);
        files.push_back(root / folder / name);
        writeFile(files.back(), 100 + static_cast<std::size_t>(i * 7919) % 20000);
    }
    return files;
}

std::uint32_t le(const std::vector<char>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Marks every cluster of a bare FAT32 volume but the last `leftFree` as used (each a chain
// of its own) in both FATs, and records the count and next free cluster in FSInfo as a
// writer that filled it would.
void fillFat32(const fs::path& image, std::uint32_t leftFree) {
    std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<char> boot(512);
    file.read(boot.data(), 512);
    const std::uint32_t sector = le(boot, 11, 2);
    const std::uint32_t reserved = le(boot, 14, 2);
    const std::uint32_t fats = static_cast<std::uint8_t>(boot[16]);
    const std::uint32_t fatSectors = le(boot, 36, 4);
    const std::uint32_t clusters =
        (le(boot, 32, 4) - reserved - fats * fatSectors) / static_cast<std::uint8_t>(boot[13]);
    const std::uint32_t firstFree = clusters + 2 - leftFree;
    // From cluster 3: the first two entries are reserved and cluster 2 is the root folder.
    constexpr std::uint32_t kFirstFilled = 3;
    std::vector<char> fat;
    for (std::uint32_t cluster = kFirstFilled; cluster < firstFree; ++cluster) {
        fat.insert(fat.end(), {'\xFF', '\xFF', '\xFF', '\x0F'});
    }
    for (std::uint32_t copy = 0; copy < fats; ++copy) {
        const std::uint64_t start = (reserved + std::uint64_t{copy} * fatSectors) * sector;
        file.seekp(static_cast<std::streamoff>(start + kFirstFilled * 4));
        file.write(fat.data(), static_cast<std::streamsize>(fat.size()));
    }
    const std::uint64_t fsInfo = std::uint64_t{le(boot, 48, 2)} * sector;
    for (const auto& [at, value] : {std::pair{488u, leftFree}, std::pair{492u, firstFree}}) {
        char bytes[4];
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>(value >> (8 * i));
        }
        file.seekp(static_cast<std::streamoff>(fsInfo + at));
        file.write(bytes, 4);
    }
}

void benchUpdate(const fs::path& scratch) {
    const fs::path tree = scratch / "tree";
    const std::vector<fs::path> files = makeTree(tree);
    const fs::path ours = scratch / "ours.img";
    const fs::path theirs = scratch / "theirs.img";
    secondsOf({kTool, "create", ours.string(), "256M"});
    secondsOf({kTool, "put", ours.string(), tree.string(), "/TREE"});
    fs::copy_file(ours, theirs);
    const std::string drive = theirs.string() + "@@1048576"; // the tool's partitioned layout
    std::vector<std::string> mcopy = {program("mcopy"), "-s", "-o", "-i", drive};
    for (int i = 0; i < kFolders; ++i) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "level_%02d", i);
        mcopy.push_back((tree / folder).string());
    }
    mcopy.push_back("::/TREE/");
    const std::vector<std::string> update = {
        kTool, "put", "-u", ours.string(), tree.string() + "/", "/TREE"};

    std::vector<double> noop;
    std::vector<double> copied;
    std::vector<double> oneChanged;
    std::string summary;
    const auto base = fs::last_write_time(files[0]);
    for (int round = 0; round < 11; ++round) {
        noop.push_back(secondsOf(update, &summary));
        if (summary.find("copied 0,") == std::string::npos) {
            std::fprintf(stderr, "bench: the update was not a no-op: %s", summary.c_str());
        }
        copied.push_back(secondsOf(mcopy));
        // A new time for one file, as an edit would give it.
        fs::last_write_time(files[round * 37 % kFiles],
                            base + std::chrono::seconds(10 * (round + 1)));
        oneChanged.push_back(secondsOf(update, &summary));
        if (summary.find("copied 1,") == std::string::npos) {
            std::fprintf(stderr, "bench: the update did not copy one file: %s", summary.c_str());
        }
    }
    std::fprintf(stderr,
                 "update: no-op %.1f ms, one changed %.1f ms, mcopy -s -o of the tree %.1f ms\n",
                 median(noop) * 1e3, median(oneChanged) * 1e3, median(copied) * 1e3);
    std::printf("BENCH imagetool_update_noop_vs_mcopy %.3f ratio\n", median(noop) / median(copied));
    std::printf("BENCH imagetool_update_one_changed_vs_noop %.3f ratio\n",
                median(oneChanged) / median(noop));
}

void benchLargeVolume(const fs::path& scratch) {
    const fs::path large = scratch / "large.img";
    const fs::path small = scratch / "small.img";
    secondsOf({kTool, "create", large.string(), "16G", "--bare", "--fat32"});
    secondsOf({kTool, "create", small.string(), "64M", "--bare", "--fat32"});
    fillFat32(large, 200);
    fillFat32(small, 200);
    const fs::path payload = scratch / "payload.bin";
    writeFile(payload, 1024);
    std::vector<double> intoLarge;
    std::vector<double> intoSmall;
    for (int round = 0; round < 31; ++round) {
        const std::string name = "/put " + std::to_string(round) + ".bin";
        intoLarge.push_back(secondsOf({kTool, "put", large.string(), payload.string(), name}));
        intoSmall.push_back(secondsOf({kTool, "put", small.string(), payload.string(), name}));
    }
    std::fprintf(stderr, "1 KB put: filled 16 GB FAT32 %.2f ms, filled 64 MB FAT32 %.2f ms\n",
                 median(intoLarge) * 1e3, median(intoSmall) * 1e3);
    std::printf("BENCH imagetool_put_16g_vs_64m %.3f ratio\n",
                median(intoLarge) / median(intoSmall));
}

} // namespace

int main() {
    ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    char pattern[] = "/tmp/bench-imagetool-update-XXXXXX";
    const fs::path scratch = ::mkdtemp(pattern);
    benchUpdate(scratch);
    benchLargeVolume(scratch);
    fs::remove_all(scratch);
    return 0;
}

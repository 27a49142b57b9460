// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat_oracle.h"

#include "fat_test_image.h"
#include "imagetool_fixture.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace corvel::test {

namespace fs = std::filesystem;

// Copies bytes [offset, offset + bytes) of the image in 64 KiB blocks. Blocks that are all zero
// become seeks, so the target is sparse. If the source ends early, the copy is only as long as
// what was read.
void copySparse(const fs::path& image, std::uint64_t offset, std::uint64_t bytes,
                const fs::path& target) {
    std::ifstream in(image, std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> block(1 << 16);
    std::uint64_t done = 0;
    while (done < bytes && in) {
        const auto want =
            static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), bytes - done));
        in.read(block.data(), want);
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            break;
        }
        const bool zero =
            std::all_of(block.begin(), block.begin() + got, [](char c) { return c == 0; });
        if (zero) {
            out.seekp(got, std::ios::cur);
        } else {
            out.write(block.data(), got);
        }
        done += static_cast<std::uint64_t>(got);
    }
    out.close();
    // Seeking past the end does not make a file longer, so the length is set here; otherwise
    // trailing zero blocks would be lost.
    fs::resize_file(target, done);
}

namespace {

// These lines report harmless things such as reclaimed space, a wrong free-cluster summary or a
// dirty bit. Empty lines, blank lines and lines starting with two spaces also count.
bool isLeakLine(const std::string& line) {
    for (const char* leak :
         {"Reclaimed ", "Free cluster summary wrong", "Leaving filesystem", "fsck.fat ", "files, ",
          "Dirty bit is set", "Automatically removing dirty bit",
          "FATs differ but appear to be intact"}) {
        if (line.find(leak) != std::string::npos) {
            return true;
        }
    }
    return line.empty() || line.find_first_not_of(" \t") == std::string::npos ||
           line.rfind("  ", 0) == 0;
}

} // namespace

// An image whose volume does not start at byte 0 has its volume copied out to a sibling ".volume"
// file, and fsck.fat checks that copy. The -n option makes fsck.fat check without changing
// anything.
FsckVerdict checkWithFsck(const fs::path& image) {
    const FatLayout layout = readLayout(image);
    fs::path target = image;
    if (layout.volume != 0) {
        target = image.string() + ".volume";
        copySparse(image, layout.volume, layout.volumeBytes(), target);
    }
    const RunResult run = runProgram({findProgram("fsck.fat"), "-n", target.string()});
    if (target != image) {
        fs::remove(target);
    }
    FsckVerdict verdict;
    verdict.report = run.out + run.err;
    verdict.clean = run.exitCode == 0;
    // The flags start out equal to clean, so a clean run sets all three. An exit code other than 0
    // or 1 leaves all three false.
    verdict.onlyLeaks = verdict.clean;
    verdict.onlyLeaksOrSecondNames = verdict.clean;
    if (!verdict.clean && run.exitCode == 1) {
        std::istringstream lines(verdict.report);
        verdict.onlyLeaks = true;
        bool namesOrLeaks = true;
        for (std::string line; std::getline(lines, line);) {
            verdict.onlyLeaks = verdict.onlyLeaks && isLeakLine(line);
            // fsck.fat names the two sharing entries on lines of their own
            namesOrLeaks = namesOrLeaks && (isLeakLine(line) || line.rfind('/', 0) == 0);
        }
        // Sharing is tolerated only when fsck reports shared clusters and every other line is
        // harmless or names an entry by its path.
        const bool shared = verdict.report.find("share clusters") != std::string::npos;
        verdict.onlyLeaksOrSecondNames = verdict.onlyLeaks || (shared && namesOrLeaks);
    }
    return verdict;
}

std::string mtoolsDrive(const fs::path& image) {
    // mtools reads "@@" followed by a number as the byte offset of the volume inside the image
    // file.
    return image.string() + "@@" + std::to_string(volumeOffset(image));
}

std::string copyOutWithMtools(const fs::path& image, const std::string& folder,
                              const fs::path& destination) {
    fs::create_directories(destination);
    // -s copies folders recursively. An empty folder name copies the whole volume from its root
    // "::/".
    const RunResult run = runProgram({findProgram("mcopy"), "-s", "-n", "-i", mtoolsDrive(image),
                                      "::" + (folder.empty() ? std::string("/") : folder + "/"),
                                      destination.string() + "/"});
    // An empty string means success; otherwise the text carries mcopy's error output.
    return run.exitCode == 0 ? std::string() : "mcopy failed: " + run.err;
}

} // namespace corvel::test

// SPDX-License-Identifier: GPL-3.0-or-later
// put --update copies only what changed, judged by size and modification time as FAT keeps
// them; put and get carry modification times both ways.
#include "fat_oracle.h"
#include "imagetool_fixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2021-03-04 05:06:07 UTC, an odd second FAT cannot hold exactly.
const fs::file_time_type kStamp = fs::file_time_type::clock::from_sys(
    std::chrono::sys_days{std::chrono::year{2021} / 3 / 4} + 5h + 6min + 7s);

// Every test starts from a fresh partitioned image and a three-file tree whose files all carry
// kStamp, so the first put copies all of them and later runs differ only in what the test itself
// changes.
class ImagetoolUpdateTest : public ImagetoolCliTest {
protected:
    void SetUp() override {
        ImagetoolCliTest::SetUp();
        m_image = makeImage(ImageKind::Partitioned);
        for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
                 {"tree/a.txt", "alpha"},
                 {"tree/sub/b.txt", "beta"},
                 {"tree/sub/deeper/c.bin", std::string(70000, 'c')}}) {
            writeFile(path(name), content);
            // The time is set after writing, because writing the file gives it the current time.
            fs::last_write_time(path(name), kStamp);
        }
    }

    // Builds "put [options] <image> <tree> /", so the host folder arrives as /tree in the image,
    // and returns the tool's output, which the tests compare with the expected summary.
    std::string update(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"put"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {m_image.string(), path("tree").string(), "/"});
        return toolOk(args);
    }

    fs::path m_image;
};

TEST_F(ImagetoolUpdateTest, CopiesOnlyFilesWhoseSizeOrTimeDiffer) {
    EXPECT_EQ(update({"-u"}), "copied 3, unchanged 0\n");
    const std::string copied = readFile(m_image);
    EXPECT_EQ(update({"--update"}), "copied 0, unchanged 3\n");
    // Comparing the whole image file shows the second run wrote nothing at all, not just that it
    // reported no copies.
    EXPECT_TRUE(readFile(m_image) == copied) << "a run with nothing to copy wrote to the image";

    // Ten seconds later is 17s, stored as 16s against the 06s already in the image, so the times
    // differ by more than FAT's two-second step and b.txt alone is copied, with a.txt and c.bin
    // unchanged.
    fs::last_write_time(path("tree/sub/b.txt"), kStamp + 10s); // touched, same size
    EXPECT_EQ(update({"-u", "-v"}), "/tree/sub/b.txt\ncopied 1, unchanged 2\n");
    // a.txt keeps kStamp but grows from 5 to 13 bytes, so its size alone marks it; with the new
    // file this run copies 2, and b.txt, copied last time, now counts as unchanged with c.bin.
    writeFile(path("tree/a.txt"), "alpha, longer"); // same time, other size
    fs::last_write_time(path("tree/a.txt"), kStamp);
    writeFile(path("tree/new.txt"), "new");
    EXPECT_EQ(update({"-u", "-v"}), "/tree/a.txt\n/tree/new.txt\ncopied 2, unchanged 2\n");

    EXPECT_TRUE(checkWithFsck(m_image).clean);
    EXPECT_EQ(copyOutWithMtools(m_image, "", path("back")), "");
    // Copied back out by mtools, the image's tree must equal the host tree, so the updated files
    // reached the image whole.
    EXPECT_EQ(describeTree(path("back/tree")), describeTree(path("tree")));
}

TEST_F(ImagetoolUpdateTest, ModificationTimesCarryBothWays) {
    update();
    // mtools reads the time put stored: local time, to the minute in its listing.
    const std::time_t stamp =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(kStamp));
    std::tm local{};
    ::localtime_r(&stamp, &local);
    char shown[64];
    // Builds mdir's date column: year, month and day, two spaces, then the hour padded with a
    // space and the minute; the odd second does not show at this precision.
    std::snprintf(shown, sizeof shown, "%04d-%02d-%02d  %2d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    const RunResult listing = mtools("mdir", {"-i", mtoolsDrive(m_image), "::/tree/a.txt"});
    EXPECT_NE(listing.out.find(shown), std::string::npos) << listing.out;

    // Getting the directory /tree puts its contents straight under back, so the files are
    // back/a.txt and so on; the single-file get checks the other form of get.
    toolOk({"get", m_image, "/tree", path("back").string()});
    toolOk({"get", m_image, "/tree/sub/b.txt", path("b.txt").string()});
    for (const char* name : {"back/a.txt", "back/sub/deeper/c.bin", "b.txt"}) {
        SCOPED_TRACE(name);
        // An offset of exactly -1s shows put stored 06 and get set that same time back on the host
        // file.
        const auto offset = fs::last_write_time(path(name)) - kStamp;
        EXPECT_TRUE(offset == -1s) << "FAT's two-second steps round 07 down to 06";
    }
}

} // namespace
} // namespace corvel::test

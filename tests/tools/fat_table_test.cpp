// SPDX-License-Identifier: GPL-3.0-or-later
// Unit tests of the FAT table on a volume the engine formats itself.
#include "fat/fat_formatter.h"
#include "fat/fat_volume.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace corvel::imagetool {
namespace {

namespace fs = std::filesystem;

// Each case runs on a freshly formatted image, so no test sees another's allocations; the
// parameter picks FAT12, FAT16 or FAT32 for both the formatter and the suite names.
class FatTableTest : public testing::TestWithParam<FatType> {
protected:
    void SetUp() override {
        // The process id and the FAT type go into the name, so parallel test processes and the
        // three parameter runs never share an image file.
        m_path =
            fs::temp_directory_path() / ("corvel-fat-table-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(static_cast<int>(GetParam())) + ".img");
        // FAT32 gets 80 × 2048 sectors (80 MiB at 512 bytes), while FAT12 and FAT16 share 16 ×
        // 2048 (16 MiB); the formatter picks the layout from `request.type`.
        const std::uint64_t sectors = GetParam() == FatType::Fat32 ? 80 * 2048 : 16 * 2048;
        { std::ofstream create(m_path); }
        fs::resize_file(m_path, sectors * 512);
        auto image = ImageFile::open(m_path, ImageFile::Access::ReadWrite);
        ASSERT_TRUE(image.ok()) << image.error();
        FormatRequest request;
        request.sectors = sectors;
        request.type = GetParam();
        request.label.fill(' ');
        ASSERT_TRUE(formatVolume(image.value(), request).ok());
    }
    void TearDown() override { fs::remove(m_path); }

    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; callers
    // must ASSERT_NE on the nullptr this returns on failure.
    std::unique_ptr<FatVolume> open() {
        auto volume = FatVolume::open(m_path, ImageFile::Access::ReadWrite);
        EXPECT_TRUE(volume.ok()) << volume.error();
        return volume.ok() ? std::move(volume.value()) : nullptr;
    }

    fs::path m_path;
};

TEST_P(FatTableTest, SettingAClusterOutsideTheVolumeFails) {
    const auto volume = open();
    ASSERT_NE(volume, nullptr);
    FatTable& fat = volume->fat();
    // One past the last valid cluster number, since valid clusters run from kFirstCluster to
    // kFirstCluster + clusterCount - 1; the check after the loop proves the last of them is still
    // accepted.
    const std::uint32_t past = volume->geometry().clusterCount + FatTable::kFirstCluster;
    // The two reserved entries, the first number past the end and a value far beyond any volume
    // must all be refused with a message naming damage.
    for (const std::uint32_t cluster : {0u, 1u, past, 0x0FFFFFFFu}) {
        const Status status = fat.set(cluster, FatTable::kEndOfChain);
        EXPECT_FALSE(status.ok()) << cluster;
        EXPECT_NE(status.error().find("damaged"), std::string::npos) << status.error();
    }
    EXPECT_TRUE(fat.set(past - 1, FatTable::kEndOfChain).ok());
}

// A link from a cluster in use (which flush() holds back) reads back at once and is on the
// image after flush(); links, end marks and bad marks survive the on-disk width.
TEST_P(FatTableTest, ChainsAndHeldBackLinksRoundTrip) {
    std::vector<std::uint32_t> expected;
    {
        const auto volume = open();
        ASSERT_NE(volume, nullptr);
        FatTable& fat = volume->fat();
        const auto first = fat.allocate(3);
        ASSERT_TRUE(first.ok()) << first.error();
        ASSERT_TRUE(fat.flush().ok());
        const auto more = fat.allocate(2);
        ASSERT_TRUE(more.ok());
        // The last cluster of the first chain was already flushed, so this link from a cluster in
        // use is the held-back case.
        ASSERT_TRUE(fat.set(first.value().back(), more.value().front()).ok());
        EXPECT_EQ(fat.next(first.value().back()).value(), more.value().front());
        // The cluster right after the second allocation is marked bad; the checks after reopening
        // assume the two allocations were contiguous.
        ASSERT_TRUE(fat.set(more.value().back() + 1, FatTable::kBad).ok());
        ASSERT_TRUE(fat.flush().ok());
        expected = first.value();
        expected.insert(expected.end(), more.value().begin(), more.value().end());
    }
    // The first volume was destroyed at the end of the block above, so this reopen reads only what
    // reached the image.
    const auto volume = open();
    ASSERT_NE(volume, nullptr);
    // UINT64_MAX leaves the chain walk uncapped, so only the end mark stops it.
    const auto chain = volume->fat().chain(expected.front(), UINT64_MAX);
    ASSERT_TRUE(chain.ok()) << chain.error();
    EXPECT_EQ(chain.value(), expected);
    EXPECT_EQ(volume->fat().next(expected.back() + 1).value(), FatTable::kBad);
    EXPECT_EQ(volume->fat().next(expected.back() + 2).value(), FatTable::kFree);
}

INSTANTIATE_TEST_SUITE_P(Types, FatTableTest,
                         testing::Values(FatType::Fat12, FatType::Fat16, FatType::Fat32),
                         [](const auto& info) { return traitsOf(info.param).name; });

} // namespace
} // namespace corvel::imagetool

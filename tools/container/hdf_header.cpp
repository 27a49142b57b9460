// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/hdf_header.h"

#include "fat/byte_order.h"

#include <algorithm>
#include <string_view>

namespace corvel::imagetool {

namespace {

// The signature's seven bytes match kHdfSignatureBytes. The other constants are byte positions in
// the header, and kIdentifyAt is also the smallest data offset a header may give.
constexpr std::string_view kSignature = "RS-IDE\x1A";
constexpr std::size_t kRevisionAt = 7;
constexpr std::size_t kFlagsAt = 8;
constexpr std::size_t kDataOffsetAt = 9;
constexpr std::size_t kIdentifyAt = 0x16;
constexpr std::uint8_t kHalvedSectors = 0x01;
constexpr std::uint8_t kRevision11 = 0x11;
constexpr std::size_t kIdentifyBytes = 512;
constexpr std::uint64_t kSector = 512;

// ATA strings hold two characters per word with the first in the high byte.
void writeAtaString(std::span<std::uint8_t> identify, std::size_t firstWord, std::size_t words,
                    std::string_view text) {
    // Each of the `words` words takes two characters, padded with spaces or cut at words * 2. The
    // i ^ 1 swaps each pair, so "CO" at word 10 puts 'C' in byte 21 and 'O' in byte 20.
    for (std::size_t i = 0; i < words * 2; ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        identify[firstWord * 2 + (i ^ 1)] = static_cast<std::uint8_t>(c);
    }
}

} // namespace

bool hasHdfSignature(std::span<const std::uint8_t> firstBytes) {
    return firstBytes.size() >= kSignature.size() &&
           std::equal(kSignature.begin(), kSignature.end(), firstBytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

Outcome<std::uint64_t> hdfDataOffset(std::span<const std::uint8_t> header, std::uint64_t fileSize) {
    using Result = Outcome<std::uint64_t>;
    // The flags and both data-offset bytes lie below kIdentifyAt, so a header at least that long
    // can be read at all of them.
    if (header.size() < kIdentifyAt) {
        return Result::failure("the HDF header is cut short");
    }
    if ((header[kFlagsAt] & kHalvedSectors) != 0) {
        return Result::failure("this HDF stores only half of each sector (halved sectors), "
                               "which cannot be read as a FAT disk");
    }
    const std::uint64_t offset = readLe16(header, kDataOffsetAt);
    // An offset inside the fixed header fields, or at or past the file's end, leaves no sectors to
    // read.
    if (offset < kIdentifyAt || offset >= fileSize) {
        return Result::failure("the HDF header gives an impossible data offset (" +
                               std::to_string(offset) + ")");
    }
    return Result::success(offset);
}

std::vector<std::uint8_t> buildHdfHeader(std::uint64_t diskBytes) {
    std::vector<std::uint8_t> header(kIdentifyAt + kIdentifyBytes, 0);
    std::copy(kSignature.begin(), kSignature.end(), header.begin());
    header[kRevisionAt] = kRevision11;
    // The header is always kIdentifyAt + kIdentifyBytes = 534 bytes whatever diskBytes is, and its
    // sectors start right after it.
    writeLe16(header, kDataOffsetAt, static_cast<std::uint16_t>(header.size()));

    const std::span<std::uint8_t> identify(header.data() + kIdentifyAt, kIdentifyBytes);
    const std::uint64_t sectors = diskBytes / kSector;
    constexpr std::uint64_t kHeads = 16;
    constexpr std::uint64_t kSectorsPerTrack = 63;
    // For a 64 MiB disk, 131072 sectors / (16 * 63) gives 130 cylinders. The count is capped at
    // 16383.
    const auto cylinders = std::min<std::uint64_t>(sectors / (kHeads * kSectorsPerTrack), 16383);
    writeLe16(identify, 0 * 2, 0x0040); // fixed drive
    writeLe16(identify, 1 * 2, static_cast<std::uint16_t>(cylinders));
    writeLe16(identify, 3 * 2, kHeads);
    writeLe16(identify, 6 * 2, kSectorsPerTrack);
    writeAtaString(identify, 10, 10, "CORVEL0001");
    writeAtaString(identify, 23, 4, "1.0");
    writeAtaString(identify, 27, 20, "CORVEL HDF DISK");
    writeLe16(identify, 49 * 2, 0x0200); // LBA supported
    // The sector count, capped at 0x0FFFFFFF, is split over two words, with the low half in word
    // 60.
    const auto lba = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, 0x0FFFFFFF));
    writeLe16(identify, 60 * 2, static_cast<std::uint16_t>(lba));
    writeLe16(identify, 61 * 2, static_cast<std::uint16_t>(lba >> 16));
    return header;
}

} // namespace corvel::imagetool

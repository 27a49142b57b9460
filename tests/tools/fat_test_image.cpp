// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat_test_image.h"

#include "imagetool_fixture.h"

#include <fstream>

namespace corvel::test {

namespace fs = std::filesystem;

namespace {

// Fixed at 512 for locating the boot sector and MBR slots, whatever sector size the volume itself
// declares.
constexpr std::uint64_t kSector = 512;
constexpr std::size_t kEntry = 32;

// Accepts a sector starting with a jump opcode (0xEB or 0xE9) whose bytes-per-sector field at
// offset 11 is 512 to 4096, and whose sectors-per-cluster (13) and FAT-count (16) bytes are
// nonzero.
bool looksLikeFatBootSector(const std::vector<std::uint8_t>& boot) {
    if (boot.size() < kSector || (boot[0] != 0xEB && boot[0] != 0xE9)) {
        return false;
    }
    const std::uint32_t bytesPerSector = le(boot, 11, 2);
    return bytesPerSector >= 512 && bytesPerSector <= 4096 && boot[13] != 0 && boot[16] != 0;
}

// Little-endian, low byte first: 0x1234 at width 2 gives 0x34, 0x12.
void putLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Fills only the type byte (4), the start sector (8) and the sector count (12) of the 16-byte slot
// at 0x1BE + 16 × slot; status and CHS bytes stay zero.
void writePartitionEntry(const fs::path& image, int slot, std::uint8_t type, std::uint64_t start,
                         std::uint64_t sectors) {
    std::vector<std::uint8_t> entry(16, 0);
    entry[4] = type;
    putLe(entry, 8, start, 4);
    putLe(entry, 12, sectors, 4);
    writeBytes(image, 0x1BE + 16 * static_cast<std::uint64_t>(slot), entry);
}

} // namespace

// Walks from the highest byte down, so the first byte lands lowest: {0x00, 0x02} gives 0x0200 =
// 512; width is at most 4.
std::uint32_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

std::uint64_t volumeOffset(const fs::path& image) {
    std::uint64_t base = 0;
    const auto header = readBytes(image, 0, 16);
    // An HDF header keeps its data offset in bytes 9 and 10, and everything after it is searched
    // as if it started at 0.
    if (std::string(header.begin(), header.begin() + 6) == "RS-IDE") {
        base = le(header, 9, 2);
    }
    const auto first = readBytes(image, base, kSector);
    if (looksLikeFatBootSector(first)) {
        return base;
    }
    for (std::size_t slot = 0; slot < 4; ++slot) {
        const std::size_t at = 0x1BE + 16 * slot;
        // Partition start sectors count from the start of the container's data, in 512-byte
        // sectors.
        const std::uint64_t start = base + std::uint64_t{le(first, at + 8, 4)} * kSector;
        // A slot with type 0 is empty, and a partition whose first sector is not FAT-like is
        // skipped, as with the non-FAT first partition of makeMkfsPartitioned.
        if (first[at + 4] != 0 && looksLikeFatBootSector(readBytes(image, start, kSector))) {
            return start;
        }
    }
    return base;
}

// For example, 1 reserved sector, 9 sectors per FAT and 512-byte sectors put copy 1 at volume + (1
// + 9) × 512 = volume + 5120.
std::uint64_t FatLayout::fatOffset(std::uint32_t copy) const {
    return volume +
           (std::uint64_t{reservedSectors} + std::uint64_t{copy} * sectorsPerFat) * bytesPerSector;
}

// The fixed root sits right after the last FAT copy; on FAT32 rootEntries is 0, so the data area
// starts here too.
std::uint64_t FatLayout::rootOffset() const {
    return fatOffset(fatCount);
}

std::uint64_t FatLayout::dataOffset() const {
    return rootOffset() + std::uint64_t{rootEntries} * kEntry;
}

// The data area begins with cluster 2, so cluster 2 maps to dataOffset() itself.
std::uint64_t FatLayout::clusterOffset(std::uint32_t cluster) const {
    return dataOffset() + std::uint64_t{cluster - 2} * clusterBytes();
}

// Data sectors are the volume's sectors minus everything before the data area; the remainder that
// does not fill a whole cluster is dropped.
std::uint32_t FatLayout::clusterCount() const {
    const std::uint64_t dataSectors = totalSectors - (dataOffset() - volume) / bytesPerSector;
    return static_cast<std::uint32_t>(dataSectors / sectorsPerCluster);
}

FatLayout readLayout(const fs::path& image) {
    FatLayout layout;
    layout.volume = volumeOffset(image);
    const auto boot = readBytes(image, layout.volume, kSector);
    layout.bytesPerSector = le(boot, 11, 2);
    layout.sectorsPerCluster = boot[13];
    layout.reservedSectors = le(boot, 14, 2);
    layout.fatCount = boot[16];
    layout.rootEntries = le(boot, 17, 2);
    // The 16-bit total at offset 19 is 0 when the volume is too large for it, and the 32-bit field
    // at 32 holds the count instead.
    layout.totalSectors = le(boot, 19, 2) != 0 ? le(boot, 19, 2) : le(boot, 32, 4);
    layout.sectorsPerFat = le(boot, 22, 2);
    // A zero 16-bit FAT size marks FAT32, whose FAT size and root cluster come from the extended
    // fields at 36 and 44.
    if (layout.sectorsPerFat == 0) {
        layout.sectorsPerFat = le(boot, 36, 4);
        layout.rootCluster = le(boot, 44, 4);
        layout.fatBits = 32;
        return layout;
    }
    // The cluster count alone decides between FAT12 and FAT16: below 4085 clusters it is FAT12.
    layout.fatBits = layout.clusterCount() < 4085 ? 12 : 16;
    return layout;
}

// Reads only the first FAT copy.
std::uint32_t fatEntry(const fs::path& image, const FatLayout& layout, std::uint32_t cluster) {
    const std::uint64_t base = layout.fatOffset(0);
    if (layout.fatBits == 12) {
        // FAT12 entries take 1.5 bytes each: cluster n starts at byte n + n/2. For cluster 3 that
        // means bytes 4 and 5, with the entry in the high 12 bits; an even cluster uses the low
        // 12.
        const auto pair = readBytes(image, base + cluster + cluster / 2, 2);
        const std::uint32_t both = le(pair, 0, 2);
        return cluster % 2 == 0 ? both & 0xFFF : both >> 4;
    }
    const int width = layout.fatBits / 8;
    const std::uint32_t value =
        le(readBytes(image, base + std::uint64_t{cluster} * width, static_cast<std::size_t>(width)),
           0, width);
    // The top four bits of a FAT32 entry are reserved and dropped here.
    return layout.fatBits == 32 ? value & 0x0FFFFFFF : value;
}

// Every copy is patched in turn, so the FATs stay level with each other.
void setFatEntry(const fs::path& image, const FatLayout& layout, std::uint32_t cluster,
                 std::uint32_t value) {
    for (std::uint32_t copy = 0; copy < layout.fatCount; ++copy) {
        const std::uint64_t base = layout.fatOffset(copy);
        if (layout.fatBits == 12) {
            const std::uint64_t at = base + cluster + cluster / 2;
            auto pair = readBytes(image, at, 2);
            std::uint32_t both = le(pair, 0, 2);
            // Read-modify-write, because the two bytes are shared with the neighbouring entry: an
            // even cluster keeps the top nibble (0xF000), an odd one keeps the low nibble.
            both = cluster % 2 == 0 ? (both & 0xF000) | (value & 0xFFF)
                                    : (both & 0x000F) | ((value & 0xFFF) << 4);
            putLe(pair, 0, both, 2);
            writeBytes(image, at, pair);
            continue;
        }
        const int width = layout.fatBits / 8;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width));
        putLe(bytes, 0, value, width);
        writeBytes(image, base + std::uint64_t{cluster} * width, bytes);
    }
}

std::optional<FoundEntry> findShortEntry(const fs::path& image, const FatLayout& layout,
                                         std::uint32_t folderCluster,
                                         const std::string& shortName) {
    // Folder 0 means the root. On FAT32 that becomes the root's cluster; on FAT12/16 rootCluster
    // stays 0, which selects the fixed root area.
    std::uint32_t cluster = folderCluster == 0 ? layout.rootCluster : folderCluster;
    const bool fixedRoot = cluster == 0;
    // The walk is capped at 4096 clusters, so a chain that loops back on itself still ends.
    for (int step = 0; step < 4096; ++step) {
        const std::uint64_t start = fixedRoot ? layout.rootOffset() : layout.clusterOffset(cluster);
        const std::size_t bytes = fixedRoot ? layout.rootEntries * kEntry : layout.clusterBytes();
        const auto folder = readBytes(image, start, bytes);
        for (std::size_t at = 0; at + kEntry <= folder.size(); at += kEntry) {
            // A first name byte of 0 marks the end of the folder's entries, so nothing further is
            // searched.
            if (folder[at] == 0) {
                return std::nullopt;
            }
            if (std::string(folder.begin() + static_cast<long>(at),
                            folder.begin() + static_cast<long>(at + 11)) == shortName) {
                // The first cluster joins the low half at offset 26 with the high half at 20; the
                // size is the 32-bit field at 28.
                return FoundEntry{start + at,
                                  le(folder, at + 26, 2) | (le(folder, at + 20, 2) << 16),
                                  le(folder, at + 28, 4)};
            }
        }
        if (fixedRoot) {
            return std::nullopt;
        }
        cluster = fatEntry(image, layout, cluster);
        // Free, reserved, end and bad marks all lie outside 2 to clusterCount + 1, so any of them
        // ends the walk.
        if (cluster < 2 || cluster >= layout.clusterCount() + 2) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void rewriteLongName(const fs::path& image, std::uint64_t shortEntry, const std::u16string& name) {
    // Long-name entries sit just before the short entry, the last part of the name first;
    // each holds 13 characters at these byte positions.
    static constexpr std::size_t kSlots[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::u16string padded = name;
    // A 15-character name gets a 0 terminator (16 units) and is then padded with 0xFFFF up to 26,
    // filling two entries; a name of exactly 13 or 26 units gets no terminator.
    if (padded.size() % 13 != 0) {
        padded.push_back(u'\0');
    }
    while (padded.size() % 13 != 0) {
        padded.push_back(u'\xFFFF');
    }
    for (std::size_t part = 0; part < padded.size() / 13; ++part) {
        // Part 0 holds the first 13 characters and sits right before the short entry, with each
        // later part 32 bytes further back; only the character slots change, so ordinal and
        // checksum bytes are kept.
        const std::uint64_t at = shortEntry - kEntry * (part + 1);
        auto entry = readBytes(image, at, kEntry);
        for (std::size_t i = 0; i < 13; ++i) {
            putLe(entry, kSlots[i], padded[part * 13 + i], 2);
        }
        writeBytes(image, at, entry);
    }
}

bool makeMkfsVolume(const fs::path& image, int fatBits, std::uint64_t bytes) {
    { std::ofstream create(image, std::ios::binary | std::ios::trunc); }
    fs::resize_file(image, bytes);
    // mkfs.fat sizes the volume from the file, which was just truncated and resized to `bytes`.
    return runProgram({findProgram("mkfs.fat"), "-F", std::to_string(fatBits), image.string()})
               .exitCode == 0;
}

bool makeMkfsPartitioned(const fs::path& image, int fatBits, std::uint64_t bytes) {
    constexpr std::uint64_t kFirst = 2048;
    constexpr std::uint64_t kSecond = 4096;
    { std::ofstream create(image, std::ios::binary | std::ios::trunc); }
    fs::resize_file(image, bytes);
    // The volume takes everything from sector 4096 on. For a 32 MiB image: 65536 - 4096 = 61440
    // sectors, passed as 30720 blocks because mkfs.fat counts 1 KiB blocks.
    const std::uint64_t sectors = bytes / kSector - kSecond;
    const RunResult made = runProgram({findProgram("mkfs.fat"), "-F", std::to_string(fatBits),
                                       "--offset=" + std::to_string(kSecond), image.string(),
                                       std::to_string(sectors / 2)});
    // The first partition covers sectors 2048 to 4095, and both partitions carry type 0x83; the
    // table and the 0x55AA signature are written whether or not mkfs.fat succeeded.
    writePartitionEntry(image, 0, 0x83, kFirst, kSecond - kFirst);
    writePartitionEntry(image, 1, 0x83, kSecond, sectors);
    writeBytes(image, 510, {0x55, 0xAA});
    return made.exitCode == 0;
}

void wrapInHdf(const fs::path& volume, const fs::path& hdf, bool halvedSectors) {
    constexpr std::size_t kHeader = 128;
    std::vector<std::uint8_t> header(kHeader, 0);
    const std::string signature = "RS-IDE\x1A";
    std::copy(signature.begin(), signature.end(), header.begin());
    header[7] = 0x10;
    header[8] = halvedSectors ? 1 : 0;
    // volumeOffset reads the data start from these bytes, so the volume follows right after the
    // 128-byte header.
    putLe(header, 9, kHeader, 2);
    // The drive identity: cylinders, heads and sectors per track, enough for 16 MB.
    const std::uint64_t sectors = fs::file_size(volume) / kSector;
    // Cylinders are sectors / (16 heads × 32 sectors): a 16 MiB volume of 32768 sectors gives 64.
    putLe(header, 0x16 + 2, sectors / (16 * 32), 2);
    putLe(header, 0x16 + 6, 16, 2);
    putLe(header, 0x16 + 12, 32, 2);
    std::ofstream out(hdf, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), kHeader);
    std::ifstream in(volume, std::ios::binary);
    out << in.rdbuf();
}

} // namespace corvel::test

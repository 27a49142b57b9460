// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/fat_formatter.h"

#include "fat/byte_order.h"
#include "fat/fat_names.h"
#include "fat/fs_info.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace corvel::imagetool {

namespace {

// Every sector count and byte offset in this file is computed with this fixed sector size.
constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kMiB = 1 << 20;
// On FAT12/16, 512 root entries of 32 bytes each fill 32 sectors.
constexpr std::uint32_t kRootEntries = 512;
constexpr std::uint32_t kFat32Reserved = 32;
constexpr std::uint32_t kFat32FsInfoSector = 1;
// The backup FSInfo sector follows the backup boot sector, at sector 7.
constexpr std::uint32_t kFat32BackupBootSector = 6;
constexpr std::uint8_t kMediaFixedDisk = 0xF8;

// A candidate layout in sectors: the reserved area, the root region (0 on FAT32) and one FAT copy.
// clusters is the resulting number of data clusters.
struct Plan final {
    FatType type = FatType::Fat16;
    std::uint32_t sectorsPerCluster = 1;
    std::uint32_t reserved = 1;
    std::uint32_t rootSectors = 0;
    std::uint32_t fatSectors = 0;
    std::uint64_t clusters = 0;
};

// Lays out the volume for one cluster size: the FAT must describe every cluster that is
// left once the FATs themselves are taken out, so its size is found by iteration.
Plan layout(FatType type, std::uint64_t sectors, std::uint32_t sectorsPerCluster) {
    // Example with 16-bit entries, 65536 sectors and 4 sectors per cluster. Round 0 (1 FAT sector)
    // gives 16375 clusters, which need 64 FAT sectors. Round 1 gives 1 + 128 + 32 = 161 metadata
    // sectors and 16343 clusters; those need 64 sectors, so the loop stops.
    Plan plan;
    plan.type = type;
    plan.sectorsPerCluster = sectorsPerCluster;
    plan.reserved = type == FatType::Fat32 ? kFat32Reserved : 1;
    plan.rootSectors = type == FatType::Fat32 ? 0 : kRootEntries * 32 / kSector;
    plan.fatSectors = 1;
    // At most 16 rounds. Each round recomputes clusters from the current FAT size and grows the
    // FAT only while it is too small.
    for (int round = 0; round < 16; ++round) {
        const std::uint64_t meta = plan.reserved + 2ull * plan.fatSectors + plan.rootSectors;
        plan.clusters = sectors > meta ? (sectors - meta) / sectorsPerCluster : 0;
        // The + 2 covers the two reserved entries at the start of the table.
        const std::uint64_t needed =
            ((plan.clusters + 2) * traitsOf(type).entryBits / 8 + kSector) / kSector;
        if (needed <= plan.fatSectors) {
            break;
        }
        plan.fatSectors = static_cast<std::uint32_t>(needed);
    }
    return plan;
}

// Both bounds are inclusive and come from the type's traits.
bool clusterCountFits(const Plan& plan) {
    const FatTypeTraits& traits = traitsOf(plan.type);
    return plan.clusters >= traits.minClusters && plan.clusters <= traits.maxClusters;
}

// The usual cluster size for the size, then the nearest that gives a count the type allows.
std::uint32_t preferredSectorsPerCluster(FatType type, std::uint64_t bytes) {
    // For FAT32, 100 MiB gives 1 sector per cluster, 1 GiB gives 8 and 12 GiB gives 16.
    if (type == FatType::Fat32) {
        return bytes <= 260 * kMiB ? 1 : bytes <= 8192 * kMiB ? 8 : bytes <= 16384 * kMiB ? 16 : 32;
    }
    if (type == FatType::Fat16) {
        return bytes <= 16 * kMiB     ? 2
               : bytes <= 128 * kMiB  ? 4
               : bytes <= 256 * kMiB  ? 8
               : bytes <= 512 * kMiB  ? 16
               : bytes <= 1024 * kMiB ? 32
                                      : 64;
    }
    // FAT12 always starts at 1 sector per cluster; plan() then tries larger sizes if the count
    // does not fit.
    return 1;
}

// The order is the preferred size, then doublings up to 64, then halvings down to 1. Preferred 4
// gives 4, 8, 16, 32, 64, 2, 1. The first layout with an allowed cluster count wins; if none fits,
// nothing is returned.
std::optional<Plan> plan(FatType type, std::uint64_t sectors) {
    const std::uint32_t preferred = preferredSectorsPerCluster(type, sectors * kSector);
    std::vector<std::uint32_t> order = {preferred};
    for (std::uint32_t spc = preferred * 2; spc <= 64; spc *= 2) {
        order.push_back(spc);
    }
    for (std::uint32_t spc = preferred / 2; spc >= 1; spc /= 2) {
        order.push_back(spc);
    }
    for (const std::uint32_t spc : order) {
        const Plan candidate = layout(type, sectors, spc);
        if (clusterCountFits(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The first entries of a new table: the media byte in entry 0, end marks in entry 1 and,
// on FAT32, in entry 2 for the root folder's one cluster.
std::vector<std::uint8_t> fatStart(const FatTypeTraits& traits) {
    // Entries are packed bit by bit, low bit first. So 12-bit entries straddle bytes: entry 1's
    // bit 0 lands at bit 12, the upper half of byte 1. Bits beyond reservedEntryBytes are dropped.
    const bool fat32 = traits.type == FatType::Fat32;
    // Entry 0 keeps the bits of valueMask above the low byte and holds the media byte in the low
    // byte.
    const std::vector<std::uint32_t> entries = {(traits.valueMask & ~0xFFu) | kMediaFixedDisk,
                                                traits.endMark, fat32 ? traits.endMark : 0};
    std::vector<std::uint8_t> bytes(traits.reservedEntryBytes, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::uint32_t bit = 0; bit < traits.entryBits; ++bit) {
            const std::size_t at = i * traits.entryBits + bit;
            if (at / 8 < bytes.size() && ((entries[i] >> bit) & 1) != 0) {
                bytes[at / 8] = static_cast<std::uint8_t>(bytes[at / 8] | (1u << (at % 8)));
            }
        }
    }
    return bytes;
}

std::array<std::uint8_t, kSectorSize> bootSector(const Plan& plan, const FormatRequest& request,
                                                 std::uint32_t volumeId) {
    std::array<std::uint8_t, kSectorSize> s{};
    const bool fat32 = plan.type == FatType::Fat32;
    // The jump lands on the halt code at ebpb + 26. On FAT12/16, EB 3C reaches 2 + 0x3C = 0x3E =
    // 0x24 + 26. On FAT32, EB 58 reaches 2 + 0x58 = 0x5A = 0x40 + 26.
    s[0] = 0xEB;
    s[1] = fat32 ? 0x58 : 0x3C;
    s[2] = 0x90;
    std::memcpy(&s[3], "MSWIN4.1", 8);
    writeLe16(s, 0x0B, kSector);
    s[0x0D] = static_cast<std::uint8_t>(plan.sectorsPerCluster);
    writeLe16(s, 0x0E, plan.reserved);
    // Two FAT copies, matching the two table writes in formatVolume.
    s[0x10] = 2;
    writeLe16(s, 0x11, fat32 ? 0 : kRootEntries);
    // The 16-bit total at 0x13 is used only below 65536 sectors and never on FAT32. Otherwise it
    // stays 0, and the 32-bit total at 0x20 holds the count.
    const bool small = request.sectors < 0x10000 && !fat32;
    writeLe16(s, 0x13, small ? static_cast<std::uint32_t>(request.sectors) : 0);
    s[0x15] = kMediaFixedDisk;
    writeLe16(s, 0x16, fat32 ? 0 : plan.fatSectors);
    // Fixed geometry: 63 sectors per track and 255 heads.
    writeLe16(s, 0x18, 63);
    writeLe16(s, 0x1A, 255);
    writeLe32(s, 0x1C, request.hiddenSectors);
    writeLe32(s, 0x20, small ? 0 : static_cast<std::uint32_t>(request.sectors));
    std::size_t ebpb = 0x24;
    // On FAT32 the FAT size moves to the 32-bit field at 0x24, with 0x16 left at 0, and the
    // extended fields start at 0x40.
    if (fat32) {
        writeLe32(s, 0x24, plan.fatSectors);
        writeLe32(s, 0x2C, 2); // root folder cluster
        writeLe16(s, 0x30, kFat32FsInfoSector);
        writeLe16(s, 0x32, kFat32BackupBootSector);
        ebpb = 0x40;
    }
    s[ebpb] = 0x80; // drive number of a hard disk
    // The FAT extended boot signature, telling readers that the volume id, label and type name
    // fields follow.
    s[ebpb + 2] = 0x29;
    writeLe32(s, ebpb + 3, volumeId);
    // A label of only blanks counts as none, and "NO NAME" is written instead.
    const bool labelled = std::any_of(request.label.begin(), request.label.end(),
                                      [](std::uint8_t c) { return c != ' '; });
    if (labelled) {
        std::copy(request.label.begin(), request.label.end(), s.begin() + ebpb + 7);
    } else {
        std::memcpy(&s[ebpb + 7], "NO NAME    ", 11);
    }
    // The 8-byte type field is blanked first, so the 5 bytes copied from the traits name end up
    // blank-padded.
    std::memcpy(&s[ebpb + 18], "        ", 8);
    std::memcpy(&s[ebpb + 18], traitsOf(plan.type).name, 5);
    // Started by mistake, the boot code just halts: these volumes are not bootable.
    const std::size_t code = ebpb + 26;
    s[code] = 0xFA;     // cli
    s[code + 1] = 0xF4; // hlt
    s[code + 2] = 0xEB; // jmp back to hlt
    s[code + 3] = 0xFD;
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

std::array<std::uint8_t, kSectorSize> fsInfoSector(const Plan& plan) {
    std::array<std::uint8_t, kSectorSize> s{};
    writeLe32(s, 0, fs_info::kLeadSignature);
    writeLe32(s, fs_info::kStructSignatureAt, fs_info::kStructSignature);
    writeLe32(s, fs_info::kFreeCountAt,
              static_cast<std::uint32_t>(plan.clusters - 1)); // the root has one
    // The next-free hint is 3 because cluster 2 already holds the root folder.
    writeLe32(s, fs_info::kNextFreeAt, 3);
    writeLe32(s, fs_info::kTrailSignatureAt, fs_info::kTrailSignature);
    return s;
}

} // namespace

// 10 MiB gives FAT12, 100 MiB gives FAT16, and 512 MiB or more gives FAT32.
FatType defaultFatType(std::uint64_t sectors) {
    const std::uint64_t bytes = sectors * kSector;
    return bytes < 16 * kMiB    ? FatType::Fat12
           : bytes < 512 * kMiB ? FatType::Fat16
                                : FatType::Fat32;
}

Status formatVolume(ImageFile& image, const FormatRequest& request) {
    const FatType type = request.type.value_or(defaultFatType(request.sectors));
    const auto chosen = plan(type, request.sectors);
    if (!chosen) {
        return Status::failure(std::string("the size does not suit ") + traitsOf(type).name +
                               "; choose another size or FAT type");
    }
    // The volume id is taken from std::random_device.
    std::random_device random;
    const auto boot = bootSector(*chosen, request, random());
    const std::uint64_t base = request.volumeOffset;
    // `ok` short-circuits every later write. After the first failure nothing more is written, and
    // a single message reports it.
    bool ok = image.write(base, boot);
    if (type == FatType::Fat32) {
        const auto info = fsInfoSector(*chosen);
        ok = ok && image.write(base + kFat32FsInfoSector * kSector, info) &&
             image.write(base + kFat32BackupBootSector * kSector, boot) &&
             image.write(base + (kFat32BackupBootSector + 1) * kSector, info);
    }
    const std::vector<std::uint8_t> start = fatStart(traitsOf(type));
    // Only the reserved-entry bytes at the start of each copy are written; copy 1 starts
    // fatSectors after copy 0.
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        const std::uint64_t at =
            base + (chosen->reserved + std::uint64_t{copy} * chosen->fatSectors) * kSector;
        ok = ok && image.write(at, start);
    }
    const bool labelled = std::any_of(request.label.begin(), request.label.end(),
                                      [](std::uint8_t c) { return c != ' '; });
    if (labelled) {
        std::array<std::uint8_t, 32> entry{};
        std::copy(request.label.begin(), request.label.end(), entry.begin());
        entry[11] = 0x08; // volume label
        // The root lies right after both FATs. On FAT12/16 that is the fixed root region. On
        // FAT32, with no root region, it is the first data sector, which is cluster 2, the root
        // cluster that fatStart marked as used.
        const std::uint64_t root = base + (chosen->reserved + 2ull * chosen->fatSectors) * kSector;
        ok = ok && image.write(root, entry);
    }
    return ok ? succeeded() : Status::failure("cannot write " + image.path());
}

// Blanks are kept as blanks. Every other character goes through storedShortNameByte, so small
// letters become capitals.
Outcome<std::array<std::uint8_t, 11>> volumeLabel(std::string_view text) {
    using Result = Outcome<std::array<std::uint8_t, 11>>;
    std::array<std::uint8_t, 11> label{};
    label.fill(' ');
    const auto codePoints = utf8ToCodePoints(text);
    if (!codePoints) {
        return Result::failure("the label is not UTF-8 text");
    }
    std::size_t length = 0;
    for (const char32_t c : *codePoints) {
        const auto byte = c == U' ' ? std::optional<std::uint8_t>(' ') : storedShortNameByte(c);
        if (!byte) {
            return Result::failure("a volume label cannot hold the character \"" +
                                   codePointsToUtf8(std::u32string(1, c)) + "\"");
        }
        // The character check runs before the length check. So in a 12-character text, an unusable
        // 12th character is reported rather than the length.
        if (length == label.size()) {
            return Result::failure("a volume label holds at most 11 characters");
        }
        label[length++] = *byte;
    }
    return Result::success(label);
}

} // namespace corvel::imagetool

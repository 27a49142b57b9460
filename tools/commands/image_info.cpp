// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/image_info.h"

#include "container/volume_locator.h"
#include "fat/byte_order.h"
#include "fat/fat_directory_decoder.h"
#include "fat/fat_volume.h"
#include "text/text_encoding.h"

#include <array>
#include <cstdio>

namespace corvel::imagetool {

namespace {

// Marks the extended boot record as present; without it the label and serial stay empty.
constexpr std::uint8_t kExtendedBootSignature = 0x29;

struct BootFields final {
    std::string label;
    std::string serial;
};

// Trailing blanks are padding; a control character in a damaged label must not break the
// one-line-per-key format.
std::string trimmed(std::string text) {
    // An all-blank label makes find_last_not_of return npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

// The extended boot record sits after the BPB, which FAT32 makes longer.
BootFields bootFields(std::span<const std::uint8_t> sector, FatType type) {
    // The signature sits at at + 2 (0x26 or 0x42), the serial at at + 3 and the 11-byte label at
    // at + 7.
    const std::size_t at = type == FatType::Fat32 ? 0x40 : 0x24;
    BootFields fields;
    if (sector[at + 2] != kExtendedBootSignature) {
        return fields;
    }
    const std::uint32_t serial = readLe32(sector, at + 3);
    char text[16];
    // The serial is shown as two 16-bit hex halves: 0x1234ABCD prints as "1234-ABCD".
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                  static_cast<unsigned>(serial & 0xFFFF));
    fields.serial = text;
    const std::string label(reinterpret_cast<const char*>(sector.data() + at + 7), 11);
    fields.label = trimmed(oemToUtf8(label));
    if (fields.label == "NO NAME") {
        fields.label.clear(); // what formatters write when there is no label
    }
    return fields;
}

// The label entry of the root folder, which is what Windows and mtools show and change;
// nothing when the root has none (or cannot be read).
std::optional<std::string> rootLabel(FatVolume& volume) {
    const FatGeometry& geometry = volume.geometry();
    std::vector<std::uint8_t> records;
    // FAT32's root is a cluster chain and only its first cluster is searched; FAT12 and FAT16 read
    // the whole fixed root area.
    if (geometry.type == FatType::Fat32) {
        const auto first = volume.fat().leading(geometry.rootCluster, 1);
        records.resize(geometry.bytesPerCluster);
        if (!first.ok() || !volume.readClusters(first.value(), records).ok()) {
            return std::nullopt;
        }
    } else {
        records.resize(std::size_t{geometry.fixedRootEntries} * kRecordSize);
        if (!volume.bytes().read(volume.fixedRootOffset(), records)) {
            return std::nullopt;
        }
    }
    for (std::size_t at = 0; at + kRecordSize <= records.size(); at += kRecordSize) {
        const std::span<const std::uint8_t> record(records.data() + at, kRecordSize);
        // A record starting with 0x00 ends the folder, so nothing after it is looked at.
        if (record[0] == 0x00) {
            break;
        }
        // Long-name records also carry the volume-label attribute bit, so they are excluded by
        // matching their low six attribute bits.
        const bool longName = (record[11] & 0x3F) == kAttrLongName;
        if (record[0] != kDeletedMarker && !longName && (record[11] & kAttrVolumeLabel) != 0) {
            return trimmed(
                oemToUtf8(std::string(reinterpret_cast<const char*>(record.data()), 11)));
        }
    }
    return std::nullopt;
}

std::string containerText(const VolumeLocation& location) {
    // Gives for example "HDF, MBR partition 1", "HDF" alone, or "bare" when there is neither.
    std::string text = location.inHdf ? "HDF" : "";
    if (location.partitioned) {
        text += text.empty() ? "" : ", ";
        text += "MBR partition " + std::to_string(location.partitionNumber);
    }
    return text.empty() ? "bare" : text;
}

const char* typeText(FatType type) {
    // Any type other than FAT12 or FAT16 is shown as FAT32.
    return type == FatType::Fat12 ? "FAT12" : type == FatType::Fat16 ? "FAT16" : "FAT32";
}

// Counted from the FAT itself: FAT32's stored free count may be stale.
Outcome<std::uint64_t> freeClusters(FatVolume& volume) {
    std::uint64_t free = 0;
    // Cluster numbers start at kFirstCluster, so the exclusive end is the count plus that first
    // number.
    const std::uint32_t end = volume.geometry().clusterCount + FatTable::kFirstCluster;
    for (std::uint32_t cluster = FatTable::kFirstCluster; cluster < end; ++cluster) {
        const auto value = volume.fat().next(cluster);
        if (!value.ok()) {
            return Outcome<std::uint64_t>::failure(value.error());
        }
        free += value.value() == FatTable::kFree ? 1 : 0;
    }
    return Outcome<std::uint64_t>::success(free);
}

} // namespace

Status describeImage(const std::string& imagePath) {
    auto opened = FatVolume::open(imagePath, ImageFile::Access::ReadOnly);
    if (!opened.ok()) {
        return Status::failure(opened.error());
    }
    FatVolume& volume = *opened.value();
    const auto location = locateVolume(volume.imageFile());
    std::array<std::uint8_t, kSectorSize> sector{};
    // A failure to locate the container is reported the same way as an unreadable boot sector.
    if (!location.ok() || !volume.bytes().read(0, sector)) {
        return Status::failure("cannot read the boot sector of " + imagePath);
    }
    // Counted before anything is printed, so a failure leaves no partial output.
    const auto free = freeClusters(volume);
    if (!free.ok()) {
        return Status::failure(free.error());
    }
    const FatGeometry& geometry = volume.geometry();
    const BootFields fields = bootFields(sector, geometry.type);
    // The root folder's label entry wins over the boot record's label when both exist.
    const std::string label = rootLabel(volume).value_or(fields.label);
    const std::uint64_t clusterBytes = geometry.bytesPerCluster;
    std::printf("container: %s\n", containerText(location.value()).c_str());
    std::printf("fat type: %s\n", typeText(geometry.type));
    std::printf("cluster size: %llu\n", static_cast<unsigned long long>(clusterBytes));
    // Counts only the clusters of the data area; the 64-bit cluster size keeps the product from
    // overflowing 32 bits.
    std::printf("total bytes: %llu\n",
                static_cast<unsigned long long>(geometry.clusterCount * clusterBytes));
    std::printf("free bytes: %llu\n", static_cast<unsigned long long>(free.value() * clusterBytes));
    std::printf("label: %s\n", label.c_str());
    std::printf("serial: %s\n", fields.serial.c_str());
    return succeeded();
}

} // namespace corvel::imagetool

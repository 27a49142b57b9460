// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/image_creator.h"

#include "container/hdf_header.h"
#include "container/mbr_partition.h"
#include "fat/fat_formatter.h"
#include "fat/image_file.h"
#include "pending_file.h"
#include "text/byte_size.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel::imagetool {

namespace {

// With the partition starting at this sector, kPartitionStartSector sectors come before the volume
// on a partitioned disk, and none on a bare one.
constexpr std::uint64_t kPartitionStartSector = 2048; // 1 MiB, the usual alignment
constexpr std::uint64_t kMaxSectors = 0xFFFFFFFFull;

// Compares the last four characters with ".hdf" after lowering ASCII capitals only, so "DISK.HDF"
// selects an HDF container, while a name shorter than four characters never does.
bool endsWithHdf(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return end == ".hdf";
}

Status checkSize(const CreateRequest& request) {
    // A partitioned image keeps kPartitionStartSector sectors ahead of its volume, and a bare one
    // puts its volume at the disk's first byte. Either way the volume itself needs at least 1 MiB,
    // and the message gives the reserve in whole MiB plus that one.
    const std::uint64_t reserved = request.bare ? 0 : kPartitionStartSector * kSectorSize;
    if (request.size < reserved + (1u << 20)) {
        return Status::failure("an image needs at least " + std::to_string((reserved >> 20) + 1) +
                               " MiB");
    }
    // The sectors left after the reserve must fit in 32 bits, the limit kMaxSectors stands for.
    if ((request.size - reserved) / kSectorSize > kMaxSectors) {
        return Status::failure("a FAT volume cannot be larger than 2 TiB");
    }
    return succeeded();
}

Status writeLayout(ImageFile& image, const CreateRequest& request) {
    // In an HDF file the disk begins after the header, so the volume and the MBR are both placed
    // past the header's size.
    const std::uint64_t diskOffset = request.hdf ? buildHdfHeader(request.size).size() : 0;
    const std::uint64_t startSector = request.bare ? 0 : kPartitionStartSector;
    const std::uint64_t sectors = request.size / kSectorSize - startSector;
    FormatRequest format;
    format.volumeOffset = diskOffset + startSector * kSectorSize;
    format.sectors = sectors;
    // The volume records how many sectors precede it on the disk: none when bare, the partition
    // start otherwise.
    format.hiddenSectors = static_cast<std::uint32_t>(startSector);
    format.type = request.forcedType;
    format.label = request.label;
    const Status formatted = formatVolume(image, format);
    if (!formatted.ok()) {
        return formatted;
    }
    // Formatting comes first, and the HDF header and then the MBR are written only once it has
    // succeeded.
    bool ok = true;
    if (request.hdf) {
        ok = image.write(0, buildHdfHeader(request.size));
    }
    if (ok && !request.bare) {
        const PartitionSpan span{static_cast<std::uint32_t>(startSector),
                                 static_cast<std::uint32_t>(sectors)};
        // Without a forced type, the partition type is chosen from the same sector count the
        // formatter was given.
        const FatType type = request.forcedType.value_or(defaultFatType(sectors));
        std::random_device random;
        // The MBR goes to the disk's first sector, which in an HDF file follows the header.
        // buildMbr gets a fresh random value on each call.
        ok = image.write(diskOffset, buildMbr(span, partitionTypeFor(type, span), random()));
    }
    return ok ? succeeded() : Status::failure("cannot write " + request.imagePath);
}

} // namespace

Outcome<CreateRequest> parseCreateArguments(const std::vector<std::string>& args) {
    using Result = Outcome<CreateRequest>;
    constexpr const char* kUsage =
        "usage: create IMAGE SIZE [LABEL] [--bare] [--fat12|--fat16|--fat32]";
    if (args.size() < 2) {
        return Result::failure(kUsage);
    }
    CreateRequest request;
    request.imagePath = args[0];
    request.hdf = endsWithHdf(args[0]);
    // Without a LABEL argument the label stays all spaces.
    request.label.fill(' ');
    const auto size = parseByteSize(args[1]);
    if (!size) {
        return Result::failure("invalid size \"" + args[1] + "\" (examples: 64M, 2G)");
    }
    // Rounds the size down to whole sectors, so a size that is not a multiple of kSectorSize loses
    // its remainder.
    request.size = *size / kSectorSize * kSectorSize;
    bool labelGiven = false;
    // Options may come in any order. The first argument not starting with "--" is the label, and a
    // second such argument fails as an unknown option.
    for (std::size_t i = 2; i < args.size(); ++i) {
        const auto& option = args[i];
        const bool fatOption = option == "--fat12" || option == "--fat16" || option == "--fat32";
        if (fatOption && request.forcedType) {
            return Result::failure("give only one of --fat12, --fat16 and --fat32");
        }
        if (fatOption) {
            request.forcedType = option == "--fat12"   ? FatType::Fat12
                                 : option == "--fat16" ? FatType::Fat16
                                                       : FatType::Fat32;
        } else if (option == "--bare") {
            request.bare = true;
        } else if (option.rfind("--", 0) == 0 || labelGiven) {
            return Result::failure("unknown option for create: " + option + " (" + kUsage + ")");
        } else {
            const auto label = volumeLabel(option);
            if (!label.ok()) {
                return Result::failure(label.error());
            }
            request.label = label.value();
            labelGiven = true;
        }
    }
    return Result::success(std::move(request));
}

Status createImage(const CreateRequest& request) {
    const Status sizeOk = checkSize(request);
    if (!sizeOk.ok()) {
        return sizeOk;
    }
    PendingFile file(request.imagePath + ".corvel-XXXXXX");
    if (!file.valid()) {
        return Status::failure("cannot create a file next to " + request.imagePath + ": " +
                               std::strerror(errno));
    }
    // The file holds the disk plus, for an HDF, the header. The header's size does not depend on
    // the disk size, hence the 0.
    const std::uint64_t total = request.size + (request.hdf ? buildHdfHeader(0).size() : 0);
    // Sparse: the blocks of a multi-gigabyte image only get allocated once written to.
    if (::ftruncate(file.fd(), static_cast<off_t>(total)) != 0) {
        return Status::failure("cannot size " + request.imagePath);
    }
    // The image is opened by the temporary file's path, so every write lands there and not at
    // request.imagePath.
    auto image = ImageFile::open(file.path(), ImageFile::Access::ReadWrite);
    if (!image.ok()) {
        return Status::failure(image.error());
    }
    const Status made = writeLayout(image.value(), request);
    if (!made.ok()) {
        return made;
    }
    // The image takes its name only once its layout is on the medium.
    if (!image.value().barrier()) {
        return Status::failure("cannot write " + request.imagePath);
    }
    return file.commit(request.imagePath);
}

} // namespace corvel::imagetool

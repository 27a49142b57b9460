// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/fat_directory.h"

#include "fat/byte_order.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace corvel::imagetool {

namespace {

// A long-name record carries 13 UTF-16 units at these byte offsets: 5 at bytes 1-10, 6 at 14-25
// and 2 at 28-31. Bytes 0, 11, 13 and 26-27 hold the order, attribute, checksum and a zero cluster
// field.
constexpr std::size_t kUnitsPerLongPart = 13;
constexpr std::array<std::size_t, kUnitsPerLongPart> kLongUnitOffsets = {1,  3,  5,  7,  9,  14, 16,
                                                                         18, 20, 22, 24, 28, 30};

// Rounds up: a 26-unit name needs 2 records and a 27-unit name needs 3.
std::size_t longRecordsFor(std::size_t units) {
    return (units + kUnitsPerLongPart - 1) / kUnitsPerLongPart;
}

// A record can be reused when it is deleted or has never been used (first byte 0).
bool isFree(const std::uint8_t* record) {
    return record[0] == kDeletedMarker || record[0] == 0x00;
}

// Stored names and looked-up names go through the same key, after trailing dots and blanks are
// dropped, so both sides compare alike.
std::string nameKey(std::string_view name) {
    return caseFoldedKey(withoutTrailingDotsAndBlanks(name));
}

// The parts of an 8.3 record a rename carries along: everything but the name and its
// letter-case flags.
constexpr std::size_t kAttributesAt = 11;
// Bytes 13 to 31 of the 8.3 record, from creation time through the cluster fields, times and size.
// Byte 11 (attributes) is copied separately, and byte 12 (the case flags) is left alone.
constexpr std::size_t kTailAt = 13;

} // namespace

// FAT keeps local time in two-second steps from 1980 to 2107.
DosTime dosTime(std::time_t when) {
    std::tm local{};
    // Times before 1980, which FAT cannot hold, and failed conversions become 1980-01-01 00:00:00,
    // that is date 0x0021 and time 0.
    if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        return {static_cast<std::uint16_t>((0 << 9) | (1 << 5) | 1), 0};
    }
    // The year field has 7 bits, so 2107 and later clamp to 127. Date packs year<<9, month<<5,
    // day; time packs hour<<11, minute<<5, seconds/2, so 13:45:31 becomes time 0x6DAF.
    const int year = std::min(local.tm_year - 80, 127);
    return {static_cast<std::uint16_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday),
            static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                       (local.tm_sec / 2))};
}

// The inverse of dosTime, read as local time. A month field of 0 or 13-15, day 0, an hour past 23,
// or a seconds field of 30-31 give no result.
std::optional<std::time_t> fromDosTime(DosTime stamp) {
    std::tm local{};
    local.tm_year = (stamp.date >> 9) + 80;
    local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
    local.tm_mday = stamp.date & 0x1F;
    local.tm_hour = stamp.time >> 11;
    local.tm_min = (stamp.time >> 5) & 0x3F;
    local.tm_sec = (stamp.time & 0x1F) * 2;
    local.tm_isdst = -1; // whatever daylight saving said on that day
    if (local.tm_mon < 0 || local.tm_mon > 11 || local.tm_mday == 0 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 59) {
        return std::nullopt;
    }
    const std::time_t when = std::mktime(&local);
    return when == static_cast<std::time_t>(-1) ? std::nullopt : std::optional(when);
}

// Reads the raw records and decodes them once, with every decoded entry live. The end-of-folder
// position and the 8.3 names found are kept for later additions.
Outcome<FatDirectory> FatDirectory::load(FatVolume& volume, std::uint32_t firstCluster) {
    using Result = Outcome<FatDirectory>;
    FatDirectory directory(volume, firstCluster);
    const Status read = directory.readRecords();
    if (!read.ok()) {
        return Result::failure(read.error());
    }
    const bool fat32 = volume.geometry().type == FatType::Fat32;
    DecodedDirectory decoded = decodeDirectory(directory.m_bytes, fat32);
    // The 8.3 names are kept as a plain list until shortNames() is first called.
    directory.m_unindexedShortNames = std::move(decoded.shortNames);
    directory.m_endRecord = decoded.endRecord;
    for (auto& entry : decoded.entries) {
        directory.m_entries.push_back(std::move(entry));
        directory.m_removed.push_back(false);
    }
    return Result::success(std::move(directory));
}

Status FatDirectory::readRecords() {
    FatVolume& volume = *m_volume;
    const FatGeometry& geometry = volume.geometry();
    // Cluster 0 stands for the root. On FAT12/16 that is the fixed area, read whole; on FAT32 it
    // is an ordinary chain starting at the boot sector's root cluster.
    if (m_firstCluster == 0 && geometry.type != FatType::Fat32) {
        m_fixedRoot = true;
        m_bytes.resize(std::size_t{geometry.fixedRootEntries} * kRecordSize);
        if (!volume.bytes().read(volume.fixedRootOffset(), m_bytes)) {
            return Status::failure("cannot read the root folder of the image");
        }
        return succeeded();
    }
    const std::uint32_t first = m_firstCluster == 0 ? geometry.rootCluster : m_firstCluster;
    // The longest chain to follow is what 65536 records fill, and an error from chain is reported
    // together with that limit.
    const std::uint64_t maxClusters = volume.clustersFor(kMaxEntries * kRecordSize);
    auto chain = volume.fat().chain(first, maxClusters);
    if (!chain.ok()) {
        return Status::failure("damaged folder in the image: " + chain.error() +
                               "; a folder holds at most 65536 entries");
    }
    m_clusters = std::move(chain.value());
    // m_bytes mirrors the folder cluster by cluster in chain order, so record i lies in cluster
    // m_clusters[i / records per cluster].
    m_bytes.resize(m_clusters.size() * geometry.bytesPerCluster);
    return volume.readClusters(m_clusters, m_bytes);
}

// The name index and the set of 8.3 names are made on first use: a listed folder needs
// neither, a folder a path passes through only the index, and a large folder's would cost
// more than reading it.
void FatDirectory::index(std::size_t entryIndex) const {
    const DirectoryEntry& entry = m_entries[entryIndex];
    // Both the long and the 8.3 name lead to the same entry.
    m_byName.emplace(nameKey(entry.name), entryIndex);
    m_byName.emplace(nameKey(entry.shortName), entryIndex);
}

void FatDirectory::ensureNameIndex() const {
    if (m_nameIndexed) {
        return;
    }
    // The flag is set before the loop; add() indexes a new entry only while this flag is on, so no
    // entry is missed or indexed twice.
    m_nameIndexed = true;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_removed[i]) {
            index(i);
        }
    }
}

ShortNameSet& FatDirectory::shortNames() {
    // Moves the pending names from load into the set once, and later calls find the list empty.
    for (const auto& name : m_unindexedShortNames) {
        m_shortNames.add(name);
    }
    m_unindexedShortNames.clear();
    m_unindexedShortNames.shrink_to_fit();
    return m_shortNames;
}

// Skips removed entries and sorts the rest by the position of their 8.3 record, which is their
// order in the folder rather than the order they were loaded or added.
std::vector<const DirectoryEntry*> FatDirectory::entries() const {
    std::vector<const DirectoryEntry*> live;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_removed[i]) {
            live.push_back(&m_entries[i]);
        }
    }
    std::sort(live.begin(), live.end(), [](const DirectoryEntry* a, const DirectoryEntry* b) {
        return a->shortRecord < b->shortRecord;
    });
    return live;
}

std::optional<std::uint32_t> FatDirectory::recordedParent() const {
    // A subfolder's second record is "..", and its cluster fields name the parent. The high half
    // counts only on FAT32.
    constexpr std::string_view kDotDot = "..         ";
    if (m_bytes.size() < 2 * kRecordSize ||
        !std::equal(kDotDot.begin(), kDotDot.end(), m_bytes.begin() + kRecordSize)) {
        return std::nullopt;
    }
    const std::uint8_t* dotDot = m_bytes.data() + kRecordSize;
    const bool fat32 = m_volume->geometry().type == FatType::Fat32;
    const std::uint32_t high = fat32 ? readLe16(std::span(dotDot, kRecordSize), 20) : 0;
    return (high << 16) | readLe16(std::span(dotDot, kRecordSize), 26);
}

// Builds the index on first use, and a hit on a removed entry counts as not found.
const DirectoryEntry* FatDirectory::find(std::string_view name) const {
    ensureNameIndex();
    const auto found = m_byName.find(nameKey(name));
    if (found == m_byName.end() || m_removed[found->second]) {
        return nullptr;
    }
    return &m_entries[found->second];
}

// Looks for `records` consecutive free records from m_scanFrom and returns the first one. Records
// at or past m_endRecord count as free whatever their bytes hold.
Outcome<std::size_t> FatDirectory::findRun(std::size_t records) {
    const std::size_t count = m_bytes.size() / kRecordSize;
    const std::size_t perCluster = m_volume->geometry().bytesPerCluster / kRecordSize;
    std::size_t runStart = 0;
    std::size_t runLength = 0;
    std::optional<std::size_t> firstFree;
    for (std::size_t i = m_scanFrom; i < count; ++i) {
        // An entry is written in one go only where its records lie one after another on
        // disk; split, a stop between the two writes would orphan long-name parts. (Only
        // an entry larger than a cluster, with 512-byte clusters, cannot avoid it.)
        if (!m_fixedRoot && records <= perCluster && i % perCluster == 0 && i > 0 &&
            m_clusters[i / perCluster] != m_clusters[i / perCluster - 1] + 1) {
            // Example: 512-byte clusters hold 16 records, so at i = 16 with m_clusters[1] !=
            // m_clusters[0] + 1 a run begun at 14 is dropped and a new one may start at 16.
            runLength = 0;
        }
        if (i >= m_endRecord || isFree(record(i))) {
            firstFree = firstFree.value_or(i);
            runStart = runLength == 0 ? i : runStart;
            if (++runLength == records) {
                // Free records before the run were too few for this entry; later searches
                // start at the run, so gaps left at cluster ends cost nothing per entry
                // (removing an entry moves the start back to reuse its space).
                m_scanFrom = runStart;
                return Outcome<std::size_t>::success(runStart);
            }
        } else {
            runLength = 0;
        }
    }
    // On failure the next search starts at the first free record seen, or at the end if there was
    // none, so the retry after grow scans only from there.
    m_scanFrom = firstFree.value_or(count);
    return Outcome<std::size_t>::failure("no room");
}

// Refused for the fixed FAT12/16 root, which has no cluster chain to extend.
Status FatDirectory::grow(std::size_t records) {
    if (m_fixedRoot) {
        return Status::failure("the root folder of the image is full");
    }
    // Fresh clusters hold the whole entry, so it need not straddle clusters that may lie
    // apart on disk.
    const std::size_t clusterBytes = m_volume->geometry().bytesPerCluster;
    // Rounds up: 3 records (96 bytes) on 4096-byte clusters take 1 cluster, and 200 records (6400
    // bytes) take 2.
    const auto clusters =
        static_cast<std::uint32_t>((records * kRecordSize + clusterBytes - 1) / clusterBytes);
    // Compares the folder's total size against 65536 records of 32 bytes, which is 2 MiB.
    if (m_bytes.size() + std::size_t{clusters} * clusterBytes > kMaxEntries * kRecordSize) {
        return Status::failure("the folder is full (a folder holds at most 65536 entries)");
    }
    auto added = m_volume->fat().allocate(clusters);
    if (!added.ok()) {
        return Status::failure(added.error());
    }
    // The new clusters are zeroed while still free, so the folder never shows old bytes.
    const std::vector<std::uint8_t> zeros(std::size_t{clusters} * clusterBytes, 0);
    const Status cleared = m_volume->writeClusters(added.value(), zeros);
    if (!cleared.ok()) {
        return cleared;
    }
    // Held back by the FAT until the new clusters' own chain is on the medium.
    const Status linked = m_volume->fat().set(m_clusters.back(), added.value().front());
    if (!linked.ok()) {
        return linked;
    }
    // The in-memory copy gains zeroed records, which count as free.
    m_clusters.insert(m_clusters.end(), added.value().begin(), added.value().end());
    m_bytes.resize(m_bytes.size() + zeros.size(), 0);
    return succeeded();
}

// Makes room for the name's records without writing an entry. If a free run already exists nothing
// changes; otherwise the folder grows. The count always includes long-name records.
Status FatDirectory::reserve(std::string_view name) {
    name = withoutTrailingDotsAndBlanks(name);
    const auto units = longNameUnits(name);
    if (!units.ok()) {
        return Status::failure(units.error());
    }
    // Example: a 20-unit name takes 2 long-name records plus the 8.3 record, 3 in all.
    const std::size_t records = 1 + longRecordsFor(units.value().size());
    return findRun(records).ok() ? succeeded() : grow(records);
}

Outcome<const DirectoryEntry*> FatDirectory::add(std::string_view name,
                                                 const EntryContent& content) {
    using Result = Outcome<const DirectoryEntry*>;
    name = withoutTrailingDotsAndBlanks(name);
    const auto units = longNameUnits(name);
    if (!units.ok()) {
        return Result::failure(units.error());
    }
    const auto codePoints = utf8ToCodePoints(name);
    // The chosen 8.3 name is handed back to the set below if no room can be found.
    auto choice = shortNames().choose(*codePoints);
    if (!choice.ok()) {
        return Result::failure(choice.error());
    }
    const std::u16string& longUnits = units.value();
    // No long-name records are needed when the 8.3 name and its case flags carry the name alone.
    const std::size_t longRecords =
        choice.value().needsLongName ? longRecordsFor(longUnits.size()) : 0;
    auto start = findRun(longRecords + 1);
    if (!start.ok()) {
        const Status grown = grow(longRecords + 1);
        start =
            grown.ok() ? findRun(longRecords + 1) : Outcome<std::size_t>::failure(grown.error());
        if (!start.ok()) {
            shortNames().remove(choice.value().name);
            return Result::failure(start.error());
        }
    }
    const std::size_t first = start.value();
    const std::size_t shortIndex = first + longRecords;
    const ShortName& shortName = choice.value().name;
    const std::uint8_t checksum = shortNameChecksum(shortName);
    // Parts are stored last part first. With 2 parts, record `first` holds part 2, flagged 0x40 as
    // the last, and first+1 holds part 1, directly before the 8.3 record.
    for (std::size_t part = longRecords; part >= 1; --part) {
        std::uint8_t* out = record(first + (longRecords - part));
        std::fill_n(out, kRecordSize, 0);
        out[0] = static_cast<std::uint8_t>(part | (part == longRecords ? 0x40 : 0));
        out[11] = kAttrLongName;
        out[13] = checksum;
        for (std::size_t i = 0; i < kUnitsPerLongPart; ++i) {
            const std::size_t unit = (part - 1) * kUnitsPerLongPart + i;
            // After the name's last unit come one 0 terminator and then 0xFFFF padding; a name
            // that exactly fills its parts gets neither.
            const std::uint32_t value = unit < longUnits.size()    ? longUnits[unit]
                                        : unit == longUnits.size() ? 0
                                                                   : 0xFFFF;
            writeLe16({out, kRecordSize}, kLongUnitOffsets[i], value);
        }
    }
    std::uint8_t* out = record(shortIndex);
    std::fill_n(out, kRecordSize, 0);
    std::copy(shortName.begin(), shortName.end(), out);
    out[kAttributesAt] = content.isDirectory ? kAttrDirectory : kAttrArchive;
    out[12] = choice.value().caseFlags;
    // The creation time is now; repoint below writes the access date, cluster, size and
    // modification time.
    const DosTime now = dosTime(std::time(nullptr));
    writeLe16({out, kRecordSize}, 14, now.time);
    writeLe16({out, kRecordSize}, 16, now.date);
    const std::size_t end = shortIndex + 1;
    if (end > m_endRecord) {
        // Past the old end marker: whatever a damaged folder holds further on must not
        // become visible once the marker is gone.
        const std::size_t count = m_bytes.size() / kRecordSize;
        if (end < count && record(end)[0] != 0x00) {
            std::fill(m_bytes.begin() + static_cast<std::ptrdiff_t>(end * kRecordSize),
                      m_bytes.end(), 0);
            markDirty(end, count);
        }
        // Unused records skipped before the entry would read as the end of the folder:
        // they become deleted ones. They are written last (see flush), so the entry only
        // shows once it is complete.
        for (std::size_t skipped = m_endRecord; skipped < first; ++skipped) {
            record(skipped)[0] = kDeletedMarker;
        }
        markDirty(std::min(m_endRecord, first), end);
        m_endRecord = end;
    }
    DirectoryEntry entry;
    entry.name = std::string(name);
    entry.shortName = shortNameText(std::span(out, kRecordSize));
    entry.rawShortName = shortName;
    entry.isDirectory = content.isDirectory;
    entry.attributes = out[kAttributesAt];
    entry.firstRecord = first;
    entry.shortRecord = shortIndex;
    m_entries.push_back(std::move(entry));
    m_removed.push_back(false);
    if (m_nameIndexed) {
        index(m_entries.size() - 1);
    }
    markDirty(first, end);
    // repoint fills the cluster, size and times and marks the 8.3 record dirty, which lies inside
    // the range already marked.
    repoint(m_entries.back(), content.firstCluster, content.size, content.modified);
    return Result::success(&m_entries.back());
}

// Matches by address, so `entry` must be one of this folder's entries; anything else is ignored.
// Its records are marked deleted, and the entry stays in m_entries flagged as removed so the index
// positions held in m_byName keep their meaning.
void FatDirectory::remove(const DirectoryEntry& entry) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (&m_entries[i] != &entry) {
            continue;
        }
        for (std::size_t r = entry.firstRecord; r <= entry.shortRecord; ++r) {
            record(r)[0] = kDeletedMarker;
        }
        markDirty(entry.firstRecord, entry.shortRecord + 1);
        m_removed[i] = true;
        // A key is erased only while it still points at this entry, since another entry may own
        // the same key.
        for (const auto& name : {entry.name, entry.shortName}) {
            const auto found = m_byName.find(nameKey(name));
            if (found != m_byName.end() && found->second == i) {
                m_byName.erase(found);
            }
        }
        shortNames().remove(entry.rawShortName);
        m_scanFrom = std::min(m_scanFrom, entry.firstRecord);
        return;
    }
}

// The modification time comes from `modified` and the access date at byte 18 from now. A folder
// always stores size 0, and the high cluster half is nonzero only on FAT32.
void FatDirectory::repoint(const DirectoryEntry& entry, std::uint32_t firstCluster,
                           std::uint32_t size, std::time_t modified) {
    std::uint8_t* out = record(entry.shortRecord);
    const DosTime when = dosTime(modified);
    writeLe16({out, kRecordSize}, 18, dosTime(std::time(nullptr)).date);
    writeLe16({out, kRecordSize}, 20,
              m_volume->geometry().type == FatType::Fat32 ? firstCluster >> 16 : 0);
    writeLe16({out, kRecordSize}, 22, when.time);
    writeLe16({out, kRecordSize}, 24, when.date);
    writeLe16({out, kRecordSize}, 26, firstCluster & 0xFFFF);
    writeLe32(std::span(out + 28, 4), 0, entry.isDirectory ? 0 : size);
    // The entry is one of this folder's own, so its fields are updated in place to match the bytes
    // just written.
    auto& stored = const_cast<DirectoryEntry&>(entry);
    stored.firstCluster = firstCluster;
    stored.size = entry.isDirectory ? 0 : size;
    stored.modifiedDate = when.date;
    stored.modifiedTime = when.time;
    markDirty(entry.shortRecord, entry.shortRecord + 1);
}

// A copy of the entry's 8.3 record, of the kind takeTail accepts.
ShortRecord FatDirectory::shortRecord(const DirectoryEntry& entry) const {
    ShortRecord bytes{};
    const auto at = m_bytes.begin() + static_cast<std::ptrdiff_t>(entry.shortRecord * kRecordSize);
    std::copy(at, at + kRecordSize, bytes.begin());
    return bytes;
}

// Gives this entry another record's attributes, times, cluster and size while keeping its own name
// and case flags, then rereads those fields into the entry.
void FatDirectory::takeTail(const DirectoryEntry& entry, const ShortRecord& from) {
    std::uint8_t* out = record(entry.shortRecord);
    out[kAttributesAt] = from[kAttributesAt];
    std::copy(from.begin() + kTailAt, from.end(), out + kTailAt);
    const bool fat32 = m_volume->geometry().type == FatType::Fat32;
    const std::uint32_t high = fat32 ? readLe16(from, 20) : 0;
    auto& stored = const_cast<DirectoryEntry&>(entry);
    stored.attributes = from[kAttributesAt];
    stored.isDirectory = (from[kAttributesAt] & kAttrDirectory) != 0;
    stored.firstCluster = (high << 16) | readLe16(from, 26);
    stored.size = stored.isDirectory ? 0 : readLe32(from, 28);
    stored.modifiedTime = readLe16(from, 22);
    stored.modifiedDate = readLe16(from, 24);
    markDirty(entry.shortRecord, entry.shortRecord + 1);
}

// Changes nothing unless the folder's second record is "..".
void FatDirectory::setRecordedParent(std::uint32_t parentCluster) {
    if (!recordedParent()) {
        return; // no ".." record to point anywhere
    }
    std::uint8_t* dotDot = record(1);
    writeLe16({dotDot, kRecordSize}, 20, parentCluster >> 16);
    writeLe16({dotDot, kRecordSize}, 26, parentCluster & 0xFFFF);
    markDirty(1, 2);
}

// One byte range covers every change since the last flush, so changes far apart also rewrite the
// records between them.
void FatDirectory::markDirty(std::size_t begin, std::size_t end) {
    m_dirtyBegin = std::min(m_dirtyBegin, begin * kRecordSize);
    m_dirtyEnd = std::max(m_dirtyEnd, end * kRecordSize);
}

// The range is rounded out to whole sectors, clipped to the folder's size, and cleared before
// writing, so a failed write is not retried by the next flush.
Status FatDirectory::flush() {
    if (m_dirtyBegin >= m_dirtyEnd) {
        return succeeded();
    }
    const std::size_t sector = m_volume->geometry().bytesPerSector;
    // Example: dirty bytes 96 to 160 with 512-byte sectors give begin 0 and end 512.
    const std::size_t begin = m_dirtyBegin / sector * sector;
    const std::size_t end = std::min(m_bytes.size(), (m_dirtyEnd + sector - 1) / sector * sector);
    m_dirtyBegin = SIZE_MAX;
    m_dirtyEnd = 0;
    // Entries point at clusters and chains written before: those reach the medium first.
    VolumeBytes& device = m_volume->bytes();
    if (!device.barrier()) {
        return Status::failure("cannot write to the image (the medium reported a failure)");
    }
    const std::span<const std::uint8_t> bytes(m_bytes);
    // The fixed root is one contiguous area, so a single write covers the range.
    if (m_fixedRoot) {
        if (!device.write(m_volume->fixedRootOffset() + begin, bytes.subspan(begin, end - begin))) {
            return Status::failure("cannot write to the image");
        }
        return succeeded();
    }
    // Stretches whose clusters lie one after another on disk go in one write each, the
    // last first: an entry that must straddle clusters gets its 8.3 record (which stands
    // alone) written before the long-name parts that lead to it.
    const std::size_t clusterBytes = m_volume->geometry().bytesPerCluster;
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
    // Example with 4 KiB clusters: range 0 to 12288 over clusters 7, 8 and 20 gives stretches
    // 0-8192 and 8192-12288, and the second one is written first.
    for (std::size_t at = begin; at < end;) {
        std::size_t index = at / clusterBytes;
        std::size_t stretchEnd = std::min(end, (index + 1) * clusterBytes);
        while (stretchEnd < end && m_clusters[index + 1] == m_clusters[index] + 1) {
            ++index;
            stretchEnd = std::min(end, (index + 1) * clusterBytes);
        }
        stretches.emplace_back(at, stretchEnd);
        at = stretchEnd;
    }
    for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) {
        const auto [from, to] = *it;
        const std::uint64_t offset =
            m_volume->clusterOffset(m_clusters[from / clusterBytes]) + from % clusterBytes;
        // A barrier between stretches puts each stretch later in the folder on the medium before
        // an earlier one is written.
        if ((it != stretches.rbegin() && !device.barrier()) ||
            !device.write(offset, bytes.subspan(from, to - from))) {
            return Status::failure("cannot write to the image");
        }
    }
    return succeeded();
}

} // namespace corvel::imagetool

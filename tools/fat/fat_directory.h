// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/fat_directory_decoder.h"
#include "fat/fat_names.h"
#include "fat/fat_volume.h"
#include "outcome.h"

#include <array>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvel::imagetool {

struct DosTime final {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

// FAT keeps local time in two-second steps from 1980 to 2107.
DosTime dosTime(std::time_t when);
// The moment a stored stamp names; nothing for a stamp that names no valid date.
std::optional<std::time_t> fromDosTime(DosTime stamp);

// A stored 8.3 record: the name's bytes, then the tail (attributes, times, first cluster and
// size) that a renamed or moved entry carries along unchanged.
using ShortRecord = std::array<std::uint8_t, kRecordSize>;

// What a new directory entry holds besides its name.
struct EntryContent final {
    bool isDirectory = false;
    std::uint32_t firstCluster = 0;
    std::uint32_t size = 0;
    std::time_t modified = 0;
};

// One folder of the volume held in memory while a command works on it: its records, its
// names for case-insensitive lookup, and its 8.3 names for making new ones. Changes stay in
// memory until flush(), so callers decide when the directory is written relative to the FAT.
class FatDirectory final {
public:
    static constexpr std::size_t kMaxEntries = 65536;

    // `firstCluster` 0 is the root folder.
    static Outcome<FatDirectory> load(FatVolume& volume, std::uint32_t firstCluster);

    std::uint32_t firstCluster() const { return m_firstCluster; }
    // The clusters the folder occupies (none for the fixed root of FAT12/16).
    const std::vector<std::uint32_t>& clusters() const { return m_clusters; }
    // The folder ".." names as this one's parent (0 is the root), when it has that record.
    std::optional<std::uint32_t> recordedParent() const;
    // Live entries in on-disk order (removed ones are left out).
    std::vector<const DirectoryEntry*> entries() const;
    const DirectoryEntry* find(std::string_view name) const;

    // Makes room for an entry with this name (growing the folder when it must; the FAT
    // change stays in memory), so that the entry can be added after the data is written.
    Status reserve(std::string_view name);
    Outcome<const DirectoryEntry*> add(std::string_view name, const EntryContent& content);
    void remove(const DirectoryEntry& entry);
    void repoint(const DirectoryEntry& entry, std::uint32_t firstCluster, std::uint32_t size,
                 std::time_t modified);
    ShortRecord shortRecord(const DirectoryEntry& entry) const;
    // Gives the entry the tail of `from`, keeping its own name and letter-case flags.
    void takeTail(const DirectoryEntry& entry, const ShortRecord& from);
    // Points this folder's ".." at `parentCluster` (0: the root).
    void setRecordedParent(std::uint32_t parentCluster);
    Status flush();

private:
    struct PreparedName final {
        std::u16string longUnits;
        ShortNameChoice shortName;
    };

    FatDirectory(FatVolume& volume, std::uint32_t firstCluster) noexcept
        : m_volume(&volume), m_firstCluster(firstCluster) {}

    Status readRecords();
    void index(std::size_t entryIndex) const;
    void ensureNameIndex() const;
    ShortNameSet& shortNames();
    Outcome<std::size_t> findRun(std::size_t records);
    Status grow(std::size_t records);
    void markDirty(std::size_t begin, std::size_t end);
    std::uint8_t* record(std::size_t index) { return m_bytes.data() + index * kRecordSize; }

    FatVolume* m_volume;
    std::uint32_t m_firstCluster;
    bool m_fixedRoot = false;
    std::vector<std::uint32_t> m_clusters;
    std::vector<std::uint8_t> m_bytes;
    std::deque<DirectoryEntry> m_entries; // a deque, so entry pointers stay valid as it grows
    std::vector<bool> m_removed;
    mutable std::unordered_map<std::string, std::size_t> m_byName;
    mutable bool m_nameIndexed = false;
    ShortNameSet m_shortNames;
    std::vector<ShortName> m_unindexedShortNames; // not yet in m_shortNames
    std::size_t m_endRecord = 0;
    std::size_t m_scanFrom = 0;
    std::size_t m_dirtyBegin = SIZE_MAX;
    std::size_t m_dirtyEnd = 0;
};

} // namespace corvel::imagetool

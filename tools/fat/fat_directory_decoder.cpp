// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/fat_directory_decoder.h"

#include "fat/byte_order.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <array>

namespace corvel::imagetool {

namespace {

// Set only on the record that starts a chain on disk. That record holds the end of the name, and
// its low five bits give the part count.
constexpr std::uint8_t kLastLongPart = 0x40;
constexpr std::size_t kUnitsPerLongPart = 13;
// 255 UTF-16 units, the longest name, take 20 parts; a longer chain is damage or a trap.
constexpr int kMaxLongParts = 20;

// Byte offsets of the 13 UTF-16 units scattered over one long-name record.
constexpr std::array<std::size_t, kUnitsPerLongPart> kLongUnitOffsets = {1,  3,  5,  7,  9,  14, 16,
                                                                         18, 20, 22, 24, 28, 30};

// Copies `length` bytes from `offset` and drops trailing blanks. An all-blank field gives an empty
// string: find_last_not_of returns npos, and npos + 1 wraps to 0.
std::string trimmedField(std::span<const std::uint8_t> record, std::size_t offset,
                         std::size_t length) {
    std::string field(reinterpret_cast<const char*>(record.data() + offset), length);
    field.erase(field.find_last_not_of(' ') + 1);
    return field;
}

} // namespace

// Windows NT keeps the case of all-lower-case 8.3 names in two flag bits.
std::string shortNameText(std::span<const std::uint8_t> record) {
    // Byte 12 carries separate lower-case bits for the base and the extension, and oemToUtf8
    // applies each to its own part.
    const bool lowerBase = (record[12] & kLowerCaseBase) != 0;
    const bool lowerExtension = (record[12] & kLowerCaseExtension) != 0;
    std::string base = trimmedField(record, 0, 8);
    if (!base.empty() && static_cast<std::uint8_t>(base[0]) == 0x05) {
        base[0] = static_cast<char>(kDeletedMarker); // 0xE5 is a real first letter in Kanji
    }
    // With an empty extension no dot is added, so a base "README" with a blank extension shows as
    // "README".
    const std::string extension = trimmedField(record, 8, 3);
    const std::string shown = oemToUtf8(base, lowerBase);
    return extension.empty() ? shown : shown + '.' + oemToUtf8(extension, lowerExtension);
}

namespace {

// A high surrogate directly followed by a low one is skipped as a pair. A lone low surrogate, or a
// high one at the end or before a non-low unit, reports true. So D83D DE00 passes, while a single
// DC00 or a trailing D83D does not.
bool hasUnpairedSurrogate(std::span<const std::uint16_t> units) {
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            return true;
        }
    }
    return false;
}

// Gathers long-name records until the 8.3 record they belong to.
class LongNameCollector final {
public:
    // A record with the last-part flag starts a fresh chain sized ordinal * 13 units, filled with
    // 0xFFFF. Any other record must carry exactly the expected ordinal and the chain's checksum,
    // or the chain is dropped. Ordinal 0, an ordinal above 20, or a part arriving with no chain
    // started also drops it. Part 3, for example, fills units 26 to 38.
    void feed(std::span<const std::uint8_t> record, std::size_t index) {
        const int ordinal = record[0] & 0x1F;
        if ((record[0] & kLastLongPart) != 0) {
            m_units.assign(static_cast<std::size_t>(ordinal) * kUnitsPerLongPart, 0xFFFF);
            m_checksum = record[13];
            m_firstRecord = index;
        } else if (ordinal != m_expectedOrdinal || record[13] != m_checksum) {
            reset();
            return;
        }
        if (ordinal == 0 || ordinal > kMaxLongParts || m_units.empty()) {
            reset();
            return;
        }
        const std::size_t base = static_cast<std::size_t>(ordinal - 1) * kUnitsPerLongPart;
        for (std::size_t i = 0; i < kUnitsPerLongPart; ++i) {
            m_units[base + i] = readLe16(record, kLongUnitOffsets[i]);
        }
        m_expectedOrdinal = ordinal - 1;
    }

    // The units of a complete long name for this 8.3 record, else nothing.
    bool completeFor(const ShortName& shortName) const {
        // Complete means the part with ordinal 1 has been read (the expected ordinal fell to 0),
        // and the checksum all parts carried equals the one computed from the 8.3 name that
        // follows.
        return !m_units.empty() && m_expectedOrdinal == 0 &&
               m_checksum == shortNameChecksum(shortName);
    }
    // The name stops at the first 0 unit, or earlier at the first 0xFFFF fill unit. A name that
    // exactly fills its last part has neither and keeps every unit.
    std::span<const std::uint16_t> units() const {
        const auto end = std::find(m_units.begin(), m_units.end(), std::uint16_t{0});
        const auto padding = std::find(m_units.begin(), end, std::uint16_t{0xFFFF});
        return std::span(m_units.data(), static_cast<std::size_t>(padding - m_units.begin()));
    }
    std::size_t firstRecord() const { return m_firstRecord; }
    void reset() {
        m_units.clear();
        m_expectedOrdinal = 0;
        m_checksum = 0;
    }

private:
    std::vector<std::uint16_t> m_units;
    int m_expectedOrdinal = 0; // next long-name part we expect; 0 = none pending
    std::uint8_t m_checksum = 0;
    std::size_t m_firstRecord = 0;
};

} // namespace

// Each 8.3 record consumes the long-name chain read just before it. Because deleted records and
// volume labels reset the collector, a chain broken by one of them never attaches to a later name.
DecodedDirectory decodeDirectory(std::span<const std::uint8_t> records, bool highClusterWordValid) {
    DecodedDirectory out;
    LongNameCollector longName;
    const std::size_t count = records.size() / kRecordSize;
    std::size_t index = 0;
    for (; index < count; ++index) {
        const auto record = records.subspan(index * kRecordSize, kRecordSize);
        // A first byte of 0 ends the directory. endRecord then holds this index; if no such record
        // exists, it holds the record count.
        if (record[0] == 0x00) {
            break;
        }
        if (record[0] == kDeletedMarker) {
            longName.reset();
            continue;
        }
        // The two top attribute bits are masked off before comparing with the long-name value.
        if ((record[11] & 0x3F) == kAttrLongName) {
            longName.feed(record, index);
            continue;
        }
        ShortName raw{};
        std::copy_n(record.begin(), raw.size(), raw.begin());
        // Raw names are recorded before any filtering, so the list also holds the label, "." and
        // "..".
        out.shortNames.push_back(raw);
        if ((record[11] & kAttrVolumeLabel) != 0) {
            longName.reset();
            continue;
        }
        DirectoryEntry entry;
        entry.rawShortName = raw;
        entry.shortName = shortNameText(record);
        entry.firstRecord = index;
        entry.shortRecord = index;
        // An attached name also moves firstRecord back to the chain's first record, so the entry
        // spans firstRecord through shortRecord.
        if (longName.completeFor(raw) && !longName.units().empty()) {
            entry.name = utf16ToUtf8(longName.units());
            entry.nameDamaged = hasUnpairedSurrogate(longName.units());
            entry.firstRecord = longName.firstRecord();
        }
        longName.reset();
        // "." and ".." are skipped only when no long name came with them.
        const bool dotEntry =
            entry.name.empty() && (entry.shortName == "." || entry.shortName == "..");
        if (dotEntry) {
            continue;
        }
        if (entry.name.empty()) {
            entry.name = entry.shortName;
        }
        entry.attributes = record[11];
        entry.isDirectory = (record[11] & kAttrDirectory) != 0;
        entry.modifiedTime = readLe16(record, 22);
        entry.modifiedDate = readLe16(record, 24);
        // A directory reports size 0 whatever its stored size field holds.
        entry.size = entry.isDirectory ? 0 : readLe32(record, 28);
        // When highClusterWordValid is false, bytes 20–21 are ignored. Otherwise a high word of
        // 0x0001 and a low word of 0x0002 give cluster 0x00010002.
        const std::uint32_t high = highClusterWordValid ? readLe16(record, 20) : 0;
        entry.firstCluster = (high << 16) | readLe16(record, 26);
        out.entries.push_back(std::move(entry));
    }
    out.endRecord = index;
    return out;
}

} // namespace corvel::imagetool

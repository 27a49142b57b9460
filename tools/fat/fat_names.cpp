// SPDX-License-Identifier: GPL-3.0-or-later
#include "fat/fat_names.h"

#include "text/case_folding.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace corvel::imagetool {

namespace {

// Counted in UTF-16 units, so a character above U+FFFF counts as two.
constexpr std::size_t kMaxLongNameUnits = 255;
// Six digits, the most that fit in 8 bytes beside "~" and one stem character.
constexpr std::uint32_t kMaxTail = 999999;
// These lists are checked only against ASCII characters; control characters are rejected
// separately.
constexpr std::string_view kForbiddenInLongNames = "\"*/:<>?\\|";
constexpr std::string_view kForbiddenInShortNames = "\"*+,./:;<=>?[\\]|";

// Control characters are shown only by code, e.g. "U+0009". Others are quoted with their code, so
// '*' gives "\"*\" (U+002A)".
std::string describeCharacter(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    if (c < 0x20 || c == 0x7F) {
        return text;
    }
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
    std::string described = "\"";
    described += codePointsToUtf8(std::u32string(1, c));
    described += "\" (";
    described += text;
    described += ')';
    return described;
}

// The 11 raw bytes become a string key, so set lookups compare names byte for byte.
std::string key(const ShortName& name) {
    return std::string(name.begin(), name.end());
}

// For each case-folded character, the code page 850 byte an 8.3 name stores for it: the
// capital when the code page has one, else the character itself.
const std::unordered_map<char32_t, std::uint8_t>& storedBytes() {
    // Walks bytes 0x20 to 0xFF in order. A byte whose character changes under folding (a capital)
    // always takes the slot; any other byte takes it only if the slot is empty. So 'A' (0x41)
    // claims the slot for 'a', and 0x61 later leaves it alone. Bytes at 0x80 and above are never
    // excluded by the forbidden list.
    static const auto table = [] {
        std::unordered_map<char32_t, std::uint8_t> bytes;
        for (unsigned byte = 0x20; byte < 0x100; ++byte) {
            const char32_t c = oemToCodePoint(static_cast<std::uint8_t>(byte));
            const bool forbidden =
                byte == 0x7F ||
                (byte < 0x80 &&
                 kForbiddenInShortNames.find(static_cast<char>(byte)) != std::string_view::npos);
            const bool capital = foldCase(c) != c;
            if (!forbidden && (capital || bytes.count(foldCase(c)) == 0)) {
                bytes[foldCase(c)] = static_cast<std::uint8_t>(byte);
            }
        }
        return bytes;
    }();
    return table;
}

struct Converted final {
    std::string bytes;
    bool lossy = false;
    // Every letter is small, and an ASCII one: readers differ on whether the case flag
    // lowers other letters, so those keep their case through a long name instead.
    bool allLower = true;
    bool allUpper = true; // every character is stored exactly as given
};

// A character with no stored byte becomes '_' and marks the part lossy. When the stored character
// differs from the input, for example a small letter stored as its capital, allUpper is cleared.
// allLower then survives only for ASCII whose stored capital folds back to it. A capital stored as
// given clears allLower. Digits touch neither flag, so "123" is both.
Converted convertPart(std::u32string_view part) {
    Converted out;
    for (const char32_t c : part) {
        const auto byte = storedShortNameByte(c);
        if (!byte) {
            out.bytes += '_';
            out.lossy = true;
            continue;
        }
        out.bytes += static_cast<char>(*byte);
        const char32_t stored = oemToCodePoint(*byte);
        if (stored != c) {
            out.allUpper = false;
            out.allLower = out.allLower && c < 0x80 && foldCase(stored) == c;
        } else if (foldCase(c) != c) {
            out.allLower = false; // a capital, stored as given
        }
    }
    return out;
}

// Cuts the base to 8 bytes and the extension to 3, padding with blanks. "READ" and "ME" give "READ
// ME ".
ShortName pack(const std::string& base, const std::string& extension) {
    ShortName name;
    name.fill(' ');
    std::copy_n(base.begin(), std::min<std::size_t>(base.size(), 8), name.begin());
    std::copy_n(extension.begin(), std::min<std::size_t>(extension.size(), 3), name.begin() + 8);
    if (name[0] == 0xE5) {
        name[0] = 0x05; // 0xE5 there would mark the entry deleted
    }
    return name;
}

} // namespace

// Characters below 0x20 never map; the rest are looked up by their folded form, so 'a' and 'A'
// give the same byte.
std::optional<std::uint8_t> storedShortNameByte(char32_t c) {
    const auto& table = storedBytes();
    const auto found = c < 0x20 ? table.end() : table.find(foldCase(c));
    return found == table.end() ? std::nullopt : std::optional<std::uint8_t>(found->second);
}

// "name. ." gives "name", and a name of only dots and blanks gives an empty view.
std::string_view withoutTrailingDotsAndBlanks(std::string_view name) {
    const std::size_t end = name.find_last_not_of(". ");
    return name.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

Outcome<std::u16string> longNameUnits(std::string_view utf8Name) {
    using Result = Outcome<std::u16string>;
    std::string quoted = "\"";
    quoted += utf8Name;
    quoted += '"';
    const auto codePoints = utf8ToCodePoints(utf8Name);
    if (!codePoints) {
        return Result::failure(quoted + " cannot be stored in the image: it is not UTF-8 text");
    }
    if (codePoints->empty() || *codePoints == U"." || *codePoints == U"..") {
        return Result::failure(quoted + " cannot be used as a name in the image");
    }
    std::u16string units;
    for (const char32_t c : *codePoints) {
        const bool control = c < 0x20 || c == 0x7F;
        if (control || (c < 0x80 && kForbiddenInLongNames.find(static_cast<char>(c)) !=
                                        std::string_view::npos)) {
            return Result::failure(quoted +
                                   " cannot be stored in the image: FAT names cannot "
                                   "hold the character " +
                                   describeCharacter(c));
        }
        // A character above U+FFFF becomes a surrogate pair. For U+1F600: 0x1F600 − 0x10000 =
        // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    // The limit is checked after encoding, so surrogate pairs count toward it.
    if (units.size() > kMaxLongNameUnits) {
        return Result::failure(quoted + " is too long for FAT (at most 255 UTF-16 units)");
    }
    return Result::success(std::move(units));
}

// Over all 11 bytes, rotates the running sum right by one bit and adds the next byte, modulo 256.
// decodeDirectory compares the result with byte 13 of every long-name part.
std::uint8_t shortNameChecksum(const ShortName& name) {
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : name) {
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + byte);
    }
    return sum;
}

void ShortNameSet::add(const ShortName& name) {
    m_used.insert(key(name));
}

void ShortNameSet::remove(const ShortName& name) {
    m_used.erase(key(name));
}

bool ShortNameSet::contains(const ShortName& name) const {
    return m_used.count(key(name)) != 0;
}

// For "a.b.c" the stripped text keeps its dots. The base "a.b" then loses its inner dot to become
// "ab", and the extension is "c".
Outcome<ShortNameChoice> ShortNameSet::choose(std::u32string_view longName) {
    using Result = Outcome<ShortNameChoice>;
    // Leading dots and every blank are dropped; the extension follows the last dot.
    std::u32string stripped;
    for (const char32_t c : longName) {
        if (c != ' ' && !(stripped.empty() && c == '.')) {
            stripped += c;
        }
    }
    const std::size_t dot = stripped.rfind(U'.');
    std::u32string basePart = dot == std::u32string::npos ? stripped : stripped.substr(0, dot);
    const std::u32string extensionPart =
        dot == std::u32string::npos ? U"" : stripped.substr(dot + 1);
    basePart.erase(std::remove(basePart.begin(), basePart.end(), U'.'), basePart.end());

    const Converted base = convertPart(basePart);
    const Converted extension = convertPart(extensionPart);
    // Exact means no character was stripped, both parts fit, nothing was lossy, the base is not
    // empty and the name has at most one dot.
    const bool fits = base.bytes.size() <= 8 && extension.bytes.size() <= 3;
    const bool exact = stripped == longName && fits && !base.lossy && !extension.lossy &&
                       !base.bytes.empty() &&
                       std::count(longName.begin(), longName.end(), U'.') <= 1;
    ShortNameChoice choice;
    choice.name = pack(base.bytes.empty() ? "_" : base.bytes, extension.bytes);
    // "readme.txt" stores "README  TXT" with both parts allLower, so both lower-case flags are set
    // and no long name is needed. A part that is both allLower and allUpper, such as digits only,
    // gets no flag.
    if (exact && (base.allLower || base.allUpper) && (extension.allLower || extension.allUpper) &&
        !contains(choice.name)) {
        choice.caseFlags = static_cast<std::uint8_t>(
            (base.allLower && !base.allUpper ? kLowerCaseBase : 0) |
            (extension.allLower && !extension.allUpper ? kLowerCaseExtension : 0));
        choice.needsLongName = false;
        add(choice.name);
        return Result::success(choice);
    }
    // As Windows does: only a name that is a plain 8.3 name apart from its letter case
    // keeps its basis without a tail.
    if (!exact || contains(choice.name)) {
        const auto tailed =
            withTail(base.bytes.empty() ? "_" : base.bytes, extension.bytes.substr(0, 3));
        if (!tailed.ok()) {
            return Result::failure(tailed.error());
        }
        choice.name = tailed.value();
    }
    // Both paths add the chosen name to the set, so later choices step around it.
    add(choice.name);
    return Result::success(choice);
}

// Each stem (the base cut to leave room for the tail, plus the extension) remembers the
// next tail to try; tails only ever move forward, so each taken name is stepped over once.
Outcome<ShortName> ShortNameSet::withTail(const std::string& base, const std::string& extension) {
    // The stem shrinks as the tail widens: 6 base bytes for ~1 to ~9, 5 for ~10 to ~99, down to 1
    // for six digits. Each width keeps its own counter. Once a width is used up, `tail` starts the
    // next width at limit + 1. So "LONGFILENAME.TXT" gives LONGFI~1 through LONGFI~9, then
    // LONGF~10.
    std::uint32_t tail = 1;
    for (std::size_t digits = 1; digits <= 6; ++digits) {
        const std::string stem = base.substr(0, 8 - 1 - digits);
        const std::string stemKey = stem + '.' + extension + '#' + std::to_string(digits);
        std::uint32_t& next = m_nextTail[stemKey];
        next = std::max(next, tail);
        // The limit is 10^digits − 1 (9, 99, …); six digits use kMaxTail.
        const std::uint32_t limit = digits == 6 ? kMaxTail : std::uint32_t{1} * [&] {
            std::uint32_t power = 1;
            for (std::size_t i = 0; i < digits; ++i) {
                power *= 10;
            }
            return power - 1;
        }();
        for (; next <= limit; ++next) {
            const ShortName candidate = pack(stem + '~' + std::to_string(next), extension);
            if (!contains(candidate)) {
                // The counter moves past the returned tail, so the next call for this stem starts
                // after it.
                ++next;
                return Outcome<ShortName>::success(candidate);
            }
        }
        tail = limit + 1;
    }
    return Outcome<ShortName>::failure("too many similar names in one folder");
}

} // namespace corvel::imagetool

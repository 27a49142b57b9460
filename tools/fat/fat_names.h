// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvel::imagetool {

using ShortName = std::array<std::uint8_t, 11>; // 8 + 3 bytes, blank-padded, code page 850

// Bits of an 8.3 entry's case byte: the base name or the extension is shown in lower case.
inline constexpr std::uint8_t kLowerCaseBase = 0x08;
inline constexpr std::uint8_t kLowerCaseExtension = 0x10;

// Windows drops trailing dots and blanks from a name, so "x." and "x " both name "x": names
// are looked up and stored that way here too.
std::string_view withoutTrailingDotsAndBlanks(std::string_view name);

// A PC name as FAT stores it in long-name records. Fails with one line naming the first
// character FAT cannot hold, or saying why the name as a whole cannot be used.
Outcome<std::u16string> longNameUnits(std::string_view utf8Name);

std::uint8_t shortNameChecksum(const ShortName& name);

// The code page 850 byte an 8.3 name (or a volume label) stores for a character: its
// capital where the code page has one. Nothing for characters 8.3 names cannot hold.
std::optional<std::uint8_t> storedShortNameByte(char32_t c);

struct ShortNameChoice final {
    ShortName name{};
    std::uint8_t caseFlags = 0;
    bool needsLongName = true;
};

// The 8.3 names of one folder, and the next numeric tail to try per name stem, so that
// naming thousands of files that share their first letters costs constant time each.
class ShortNameSet final {
public:
    void add(const ShortName& name);
    void remove(const ShortName& name);
    bool contains(const ShortName& name) const;

    // The 8.3 entry for a new long name: the name itself when it is a plain 8.3 name in one
    // letter case per part, otherwise the usual basis name with a "~N" tail when needed.
    // Fails only when every tail up to ~999999 is taken.
    Outcome<ShortNameChoice> choose(std::u32string_view longName);

private:
    Outcome<ShortName> withTail(const std::string& base, const std::string& extension);

    std::unordered_set<std::string> m_used;
    std::unordered_map<std::string, std::uint32_t> m_nextTail;
};

} // namespace corvel::imagetool

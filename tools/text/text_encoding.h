// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvel::imagetool {

// Appends one Unicode code point as UTF-8; anything outside Unicode becomes U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// VFAT long names are UTF-16; unpaired surrogates come out as U+FFFD rather than being dropped.
std::string utf16ToUtf8(std::span<const std::uint16_t> units);

// Short (8.3) names are stored in the DOS code page; mtools defaults to 850, so we do too.
// lowerCase applies the case flag of an 8.3 name, which covers every letter, not only ASCII.
std::string oemToUtf8(std::string_view oemBytes, bool lowerCase = false);

} // namespace corvel::imagetool

namespace corvel::imagetool {

// Strict: nothing when the text is not well-formed UTF-8 (a PC name in another encoding).
std::optional<std::u32string> utf8ToCodePoints(std::string_view text);
std::string codePointsToUtf8(std::u32string_view codePoints);

// The form under which FAT compares names: every code point by its simple upper-case mapping.
// Malformed bytes are kept apart from any real character.
std::string caseFoldedKey(std::string_view utf8);

// Code page 850 for 8.3 names: the character a byte of a short name stands for.
char32_t oemToCodePoint(std::uint8_t byte);

} // namespace corvel::imagetool

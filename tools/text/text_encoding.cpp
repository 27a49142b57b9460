// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text_encoding.h"

#include "text/case_folding.h"

#include <array>

namespace corvel::imagetool {

namespace {

// appendUtf8 writes the Unicode replacement character in place of values above U+10FFFF and in
// place of lone surrogates.
constexpr char32_t kReplacement = 0xFFFD;

// Code page 850, bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// These are the UTF-16 surrogate ranges. utf16ToUtf8 joins a high unit only with an immediately
// following low unit.
bool isHighSurrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// oemToUtf8 calls this when the lower-case flag of an 8.3 name is set. It folds any code point
// that the table yields, not only ASCII letters.
char32_t lowerOemLetter(char32_t c) {
    return foldCase(c);
}

// A malformed byte stands for itself above the last code point, so that two different
// malformed names still differ and no real character is ever taken for one.
constexpr char32_t kMalformed = 0x110000;

// Decodes one UTF-8 sequence at `at` and moves past it. Overlong forms, encoded surrogates
// and anything past U+10FFFF are malformed: only the lead byte is consumed, as itself.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    // The start position is kept so that malformed() can rewind to just past the lead byte,
    // whatever number of continuation bytes were read.
    const std::size_t start = at;
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) {
        return lead;
    }
    // The number of continuation bytes follows from the lead byte's high bits. A stray
    // continuation byte (0x80..0xBF) and bytes from 0xF8 up get 0, which makes them malformed.
    const int trailing = lead >= 0xF8   ? 0
                         : lead >= 0xF0 ? 3
                         : lead >= 0xE0 ? 2
                         : lead >= 0xC0 ? 1
                                        : 0;
    // On any error only the lead byte is consumed, so decoding resumes at the very next byte. The
    // result is kMalformed plus that byte; a lone 0xFF, for example, yields 0x110000 + 0xFF.
    const auto malformed = [&] {
        at = start + 1;
        return kMalformed + lead;
    };
    if (trailing == 0 || start + 1 + trailing > text.size()) {
        return malformed();
    }
    // This keeps the lead byte's payload bits: 0x3F >> 1 = 0x1F for two-byte leads, 0x0F for
    // three-byte leads and 0x07 for four-byte leads.
    char32_t codePoint = lead & (0x3F >> trailing);
    for (int k = 0; k < trailing; ++k) {
        const auto next = static_cast<unsigned char>(text[at]);
        // Every continuation byte must have the form 10xxxxxx. A lead byte followed by ASCII is
        // malformed, and that ASCII byte is then decoded on its own.
        if ((next & 0xC0) != 0x80) {
            return malformed();
        }
        codePoint = (codePoint << 6) | (next & 0x3F);
        ++at;
    }
    // This rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80 for one
    // trailing byte. ED A0 80 decodes to the surrogate D800, and F4 90 80 80 decodes to a value
    // above U+10FFFF.
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[trailing] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return malformed();
    }
    return codePoint;
}

} // namespace

// The UTF-8 length grows at 0x80, 0x800 and 0x10000. For example, U+00E9 becomes 0xC0 | 3 = 0xC3
// followed by 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = kReplacement;
    }
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string utf16ToUtf8(std::span<const std::uint16_t> units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint16_t unit = units[i];
        // A surrogate pair combines into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. An unpaired surrogate goes to appendUtf8 on its own and comes out as
        // U+FFFD.
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            const char32_t high = unit - 0xD800u;
            const char32_t low = units[i + 1] - 0xDC00u;
            appendUtf8(out, 0x10000 + (high << 10) + low);
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string oemToUtf8(std::string_view oemBytes, bool lowerCase) {
    std::string out;
    for (const char c : oemBytes) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII bytes map to themselves, and high bytes index the table at byte - 0x80.
        const char32_t codePoint = byte < 0x80 ? char32_t{byte} : char32_t{kCp850High[byte - 0x80]};
        appendUtf8(out, lowerCase ? lowerOemLetter(codePoint) : codePoint);
    }
    return out;
}

std::optional<std::u32string> utf8ToCodePoints(std::string_view text) {
    std::u32string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = nextCodePoint(text, at);
        // A single malformed sequence anywhere makes the whole string fail; there is no partial
        // result.
        if (c >= kMalformed) {
            return std::nullopt;
        }
        out += c;
    }
    return out;
}

std::string codePointsToUtf8(std::u32string_view codePoints) {
    std::string out;
    for (const char32_t c : codePoints) {
        appendUtf8(out, c);
    }
    return out;
}

std::string caseFoldedKey(std::string_view utf8) {
    std::string key;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t start = at;
        const char32_t c = nextCodePoint(utf8, at);
        if (c >= kMalformed) {
            // A malformed byte is written as a backslash, an "x" and then the raw byte itself, not
            // hex digits. It is not case-mapped, and a stray byte after an ASCII "x" cannot come
            // from well-formed text.
            key += "\\x";
            key += utf8[start];
        } else {
            appendUtf8(key, upperCase(c));
        }
    }
    return key;
}

// This is the same mapping that oemToUtf8 applies to each byte, with no case flag.
char32_t oemToCodePoint(std::uint8_t byte) {
    return byte < 0x80 ? char32_t{byte} : char32_t{kCp850High[byte - 0x80]};
}

} // namespace corvel::imagetool

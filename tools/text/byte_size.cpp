// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/byte_size.h"

#include <array>
#include <cctype>
#include <limits>
#include <string>

namespace corvel::imagetool {

namespace {

// Lower-cases the suffix so that "MiB", "mb" and "M" all match. An empty suffix or "b" means plain
// bytes (shift 0). Unit i gives a shift of 10 * (i + 1), so "g" at index 2 gives 30. Any other
// suffix, including one with spaces, gives nothing.
std::optional<unsigned> shiftForSuffix(std::string_view suffix) {
    std::string lower;
    for (const char c : suffix) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower.empty() || lower == "b") {
        return 0;
    }
    constexpr std::array<char, 4> kUnits = {'k', 'm', 'g', 't'};
    for (unsigned i = 0; i < kUnits.size(); ++i) {
        const std::string unit(1, kUnits[i]);
        if (lower == unit || lower == unit + "b" || lower == unit + "ib") {
            return 10 * (i + 1);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> parseByteSize(std::string_view text) {
    std::size_t digits = 0;
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
        // This checks for overflow before multiplying, because value * 10 + digit stays within
        // kMax only when value <= (kMax - digit) / 10.
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
        ++digits;
    }
    const auto shift = shiftForSuffix(text.substr(digits));
    // Rejects text with no leading digits (such as "+5" or "M"), an unknown suffix, zero, and any
    // value whose shift would push bits out. For "64M", value 64 and shift 20 give 64 << 20 =
    // 67108864.
    if (digits == 0 || !shift || value == 0 || value > (kMax >> *shift)) {
        return std::nullopt;
    }
    return value << *shift;
}

} // namespace corvel::imagetool

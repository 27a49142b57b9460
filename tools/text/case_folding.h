// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace corvel::imagetool {

// Unicode simple case folding (one code point to one): which letter an 8.3 name stores for a
// character, and how the lower-case flags of 8.3 names show.
char32_t foldCase(char32_t codePoint);

// The simple upper-case mapping (one code point to one), which is how Windows compares FAT
// names: "Straße" and "STRASSE" stay different, "ΣΊΣΥΦΟΣ" and "σίσυφος" are the same, and
// the Kelvin sign, itself a capital, stays apart from "k".
char32_t upperCase(char32_t codePoint);

} // namespace corvel::imagetool

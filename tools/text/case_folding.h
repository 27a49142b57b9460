#pragma once

namespace corvel::imagetool {

// Unicode simple case folding (one code point to one), the rule FAT name lookups follow:
// "Straße" and "STRASSE" stay different, "ΣΊΣΥΦΟΣ" and "σίσυφος" are the same.
char32_t foldCase(char32_t codePoint);

} // namespace corvel::imagetool

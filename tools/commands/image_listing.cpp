// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/image_listing.h"

#include "fat/image_folders.h"

#include <cstdio>

namespace corvel::imagetool {

namespace {

// A damaged entry could hold a tab or line break and shift every column after it.
std::string printableName(std::string name) {
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return name;
}

// Builds the whole listing before anything is printed, one "size or [DIR], tab, name" line per
// entry, for example "1234\tREADME.TXT".
Outcome<std::string> listing(const std::string& imagePath, const std::string& folder) {
    using Result = Outcome<std::string>;
    const auto opened =
        openImageFolder(imagePath, folder, ImageFile::Access::ReadOnly, FolderOfPath::Named);
    if (!opened.ok()) {
        return Result::failure(opened.error());
    }
    std::string text;
    for (const DirectoryEntry* entry : opened.value().folder.entries()) {
        text += entry->isDirectory ? std::string("[DIR]") : std::to_string(entry->size);
        text += '\t' + printableName(entry->name) + '\n';
    }
    return Result::success(std::move(text));
}

} // namespace

int listFolder(const std::string& imagePath, const std::string& folder) {
    const auto result = listing(imagePath, folder);
    const std::string text =
        result.ok() ? result.value() : "Error: " + printableName(result.error()) + '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    // 0 on success and 1 on failure.
    return result.ok() ? 0 : 1;
}

} // namespace corvel::imagetool

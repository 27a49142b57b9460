// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Independent readers of a FAT image: dosfstools' fsck.fat and mtools. They check what the
// tool wrote; the tool itself never runs them.

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvel::test {

struct FsckVerdict final {
    bool clean = false;
    // Only lost clusters, a stale free-cluster count or a second FAT not yet brought level
    // with an intact first were found: space is leaked but every file and folder is intact.
    bool onlyLeaks = false;
    // Only leaks, or entries whose clusters another entry shares as well: what a move
    // stopped between writing the new name and removing the old one leaves (with a moved
    // folder's ".." still naming either parent).
    bool onlyLeaksOrSecondNames = false;
    std::string report;
};

// fsck.fat -n on the image's volume (copied out first when it does not start at offset 0).
FsckVerdict checkWithFsck(const std::filesystem::path& image);

// Copies `bytes` from `offset` of `image` into `target`, leaving holes where the source is
// zero so that copying a large, mostly empty image stays cheap.
void copySparse(const std::filesystem::path& image, std::uint64_t offset, std::uint64_t bytes,
                const std::filesystem::path& target);

// The mtools drive argument for the image's volume: "IMAGE@@OFFSET".
std::string mtoolsDrive(const std::filesystem::path& image);

// Copies the folder's contents (recursively) out with mcopy into `destination`, which is
// created. Returns mcopy's standard error, empty on success.
std::string copyOutWithMtools(const std::filesystem::path& image, const std::string& folder,
                              const std::filesystem::path& destination);

} // namespace corvel::test

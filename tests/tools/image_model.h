// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The expected tree of a FAT image in the seeded random test, and the random names and
// contents it is fed with. Lookups fold letter case the way FAT does for the alphabet used
// here.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvel::test {

// A small, portable generator: the same seed gives the same run on every standard library.
class SeededRandom final {
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : next() % bound; }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    std::string bytes(std::size_t count);

private:
    std::uint64_t m_state;
};

// Simple case folding for the letters the random names use (ASCII, Latin-1, Greek).
std::string foldCase(const std::string& utf8);
// The same name with the case of some of its letters swapped.
std::string caseTwin(const std::string& utf8, SeededRandom& random);
std::size_t utf16Length(const std::string& utf8);

// A name both FAT and a PC file can hold, from an alphabet of blanks, quotes, shell syntax, a
// leading "-", Latin-1, Greek, CJK and emoji, plain 8.3 names and long runs sharing a prefix.
std::string randomName(SeededRandom& random, bool allowLong);

struct ModelNode final {
    std::string name;
    bool folder = false;
    std::string content;
    // Set when a case-only twin replaced the entry: either spelling may be listed.
    bool spellingOpen = false;
    std::vector<ModelNode> children;

    ModelNode* child(const std::string& name);
    const ModelNode* child(const std::string& name) const;
    bool removeChild(const std::string& name);
    std::size_t contentBytes() const;
};

// Walks a path of names from the root; nullptr when a part is missing.
ModelNode* resolve(ModelNode& root, const std::vector<std::string>& path);
// Every folder below the root (the root included, as an empty path).
std::vector<std::vector<std::string>> folderPaths(const ModelNode& root);
// Every file below the root.
std::vector<std::vector<std::string>> filePaths(const ModelNode& root);
std::string imagePath(const std::vector<std::string>& path);

// The tool's listing lines of a folder, sorted.
std::vector<std::string> expectedListing(const ModelNode& folder);
// The folder's tree in the form of describeTree(), each name passed through `spelling`.
std::vector<std::string> expectedTree(
    const ModelNode& folder, const std::function<std::string(const std::string&)>& spelling =
                                 [](const std::string& name) { return name; });
// mtools (4.0) reads each half of a UTF-16 surrogate pair as "_": the name as it reads it.
std::string mtoolsSpelling(const std::string& utf8);

} // namespace corvel::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fat/fat_directory.h"
#include "fat/fat_volume.h"
#include "fat/image_path.h"
#include "outcome.h"

#include <memory>
#include <string>
#include <vector>

namespace corvel::imagetool {

// The folder at a path; fails with a line naming the path when it is missing or a file.
// `passed`, when given, receives the first cluster of every folder on the way (0 for the
// root), the folder itself last.
Outcome<FatDirectory> openFolder(FatVolume& volume, const ImagePath& path,
                                 std::vector<std::uint32_t>* passed = nullptr);

// Where every command starts: the image, opened once, and one folder in it. The folder keeps
// a pointer to the volume, which stays put on the heap however the whole is moved.
struct OpenedFolder final {
    std::unique_ptr<FatVolume> volume;
    FatDirectory folder;
    ImagePath path;
};
enum class FolderOfPath { Named, Holding };
// Parses `pathText`, opens the image and then the folder the path names, or the one holding
// the entry it names (the root for the root itself).
Outcome<OpenedFolder> openImageFolder(const std::string& imagePath, const std::string& pathText,
                                      ImageFile::Access access, FolderOfPath which);
// The folder a directory entry names. An entry pointing nowhere (cluster 0 or out of the
// volume) is a damaged folder, not the root.
Outcome<FatDirectory> openSubfolder(FatVolume& volume, const DirectoryEntry& entry);

// Makes a new, empty folder in `parent` (its cluster and FAT chain first, then the entry)
// and returns it opened.
Outcome<FatDirectory> makeFolder(FatVolume& volume, FatDirectory& parent, const std::string& name);

// Every cluster a folder tree holds: its files' chains, its folders' own clusters, and the
// folder itself. A tree that cannot be followed safely (a damaged chain or folder, a folder
// met twice as a looping tree would be, or one whose ".." names another parent) fails with
// a "damaged" line: freeing part of it would leave lost clusters or free what others use.
// `parentCluster` is the folder holding `folder` (0 for the root).
Outcome<std::vector<std::uint32_t>> treeClusters(FatVolume& volume, const DirectoryEntry& folder,
                                                 std::uint32_t parentCluster);

} // namespace corvel::imagetool

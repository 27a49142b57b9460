// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace corvel::imagetool {

// Checks the volume without changing it: every chain (loops, cross-links, links past the end
// or into free clusters, length against the file's size), the folder tree, lost clusters,
// the FAT copies against each other, and FAT32's free-cluster count. Prints one line per
// finding; returns 0 when there is none, 1 when there are (or the image cannot be read).
int checkImage(const std::string& imagePath);

} // namespace corvel::imagetool

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"

#include <string>

namespace corvel::imagetool {

// Removes a file, or a folder with everything in it.
Status removeFromImage(const std::string& imagePath, const std::string& path);

// Creates the folder and any missing parents; one that already exists succeeds, so a
// retried request does no harm.
Status makeFolderInImage(const std::string& imagePath, const std::string& path);

} // namespace corvel::imagetool

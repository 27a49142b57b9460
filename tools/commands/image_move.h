// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"

#include <string>

namespace corvel::imagetool {

// Renames or moves a file or folder inside the image, keeping its attributes and times. An
// existing folder as `destination` receives the source under its own name; an existing file
// there is replaced by a file. A folder cannot move into itself or below itself.
Status moveInImage(const std::string& imagePath, const std::string& source,
                   const std::string& destination);

} // namespace corvel::imagetool

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"

#include <string>

namespace corvel::imagetool {

// Prints what the image is, one "key: value" line each: container, fat type, cluster size,
// total bytes, free bytes, label, serial. Reads only.
Status describeImage(const std::string& imagePath);

} // namespace corvel::imagetool

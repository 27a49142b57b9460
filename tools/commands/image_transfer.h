#pragma once

#include "outcome.h"

#include <string>

namespace corvel::imagetool {

// DEST names the copy itself, for files and folders alike. Copying a folder onto an
// existing folder merges into it (replacing files of the same name) rather than nesting a
// second folder inside, which is what dragging a folder onto its old copy should do.

// A file or a whole folder out of the image. Entries whose names cannot be files on this
// computer are skipped with one line each on stderr and make the result a failure
// whose message is empty (each skip has had its line).
Status getFromImage(const std::string& imagePath, const std::string& source,
                    const std::string& destination);
// A file or a whole folder into the image; an existing file is replaced only once the new
// content is complete in the image.
Status putIntoImage(const std::string& imagePath, const std::string& source,
                    const std::string& destination);

} // namespace corvel::imagetool

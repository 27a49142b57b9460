// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "outcome.h"

#include <string>

namespace corvel::imagetool {

// As cp and mcopy do, an existing folder as DEST receives the source under its own name;
// otherwise DEST names the copy itself. A source folder written with a trailing "/" gives
// its contents instead (rsync's rule), which merges them into an existing folder: what
// dragging a folder onto its old copy should do.

// A file or a whole folder out of the image; an empty destination writes a file to standard
// output. Files get the entry's modification time. Entries whose names cannot be files on this
// computer are skipped with one line each on stderr and make the result a failure
// whose message is empty (each skip has had its line).
Status getFromImage(const std::string& imagePath, const std::string& source,
                    const std::string& destination);
struct PutOptions final {
    // Copy only files the image lacks or holds with another size or modification time.
    bool update = false;
    bool verbose = false; // one line per file copied, on standard output
};

// A file or a whole folder into the image, with the PC files' modification times; an
// existing file is replaced only once the new content is complete in the image. With
// `update` the summary "copied N, unchanged M" ends the output.
Status putIntoImage(const std::string& imagePath, const std::string& source,
                    const std::string& destination, const PutOptions& options = {});

} // namespace corvel::imagetool

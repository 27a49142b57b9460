// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace corvel::platform {

// Where an installed or freshly built Corvel finds the image tool it ships with: the copy in
// the same folder as the program, else one in libexec/corvel/ beside the program's bin/
// folder, where older installations put it. "" when neither is there. `programFolder` is the
// folder holding the executable.
QString bundledImageToolPath(const QString& programFolder);
QString bundledImageToolPath();

// The start folder. A desktop menu starts programs in the home folder, where Corvel's settings
// and downloads do not belong, so the desktop entry names a folder with --start-folder (or, as
// older entries do, in CORVEL_START_FOLDER); a relative name is taken from the home folder.
// Named nowhere, the current folder is the start folder.
struct StartFolder {
    QString path;  // "" when the current folder stays
    QString error; // why the named folder cannot be used; "" on success
};
StartFolder namedStartFolder(const QString& variableValue, const QString& homeFolder);

// Creates the named folder when missing and makes it the working folder: `optionValue` when
// given, else CORVEL_START_FOLDER. Returns "" on success (or when neither names one), else what
// went wrong.
QString enterStartFolder(const QString& optionValue = QString());

} // namespace corvel::platform

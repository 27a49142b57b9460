// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// What the command line asks of this run. Read before the application object exists, so
// `--help` and `--version` need no display and leave nothing behind.
struct CommandLine {
    enum class Action { Run, Exit };
    Action action = Action::Run;
    int exitCode = 0;
    QString standardOutput; // printed before exiting
    QString standardError;
    QString imagePath;   // IMAGE made absolute, "" when none was given
    QString startFolder; // --start-folder as given, "" when absent
};

// `arguments` starts with the program's name. A relative IMAGE is taken from `currentFolder`,
// the folder the program was started in (the start folder is entered only later).
CommandLine parseCommandLine(const QStringList& arguments, const QString& currentFolder);

// Prints the texts a parse left for the terminal; returns its exit code.
int finishCommandLine(const CommandLine& command);

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvel::platform {

// A process that has a given file open, whoever started it.
struct FileHolder {
    qint64 pid = 0;
    // The program as a person knows it: for a .NET program run by its runtime, the program's
    // own name ("CSpect" for "mono CSpect.exe"), else the executable's file name.
    QString program;
};

// Every other process this user may look into that has path open right now. A process of
// another user cannot be seen and is not listed.
QList<FileHolder> processesHoldingFile(const QString& path);

// The name FileHolder::program gives a process started with this argv.
QString programNameFromArguments(const QStringList& arguments);

// Asks the process to end (SIGTERM) and, if it is still there after grace, ends it by force
// (SIGKILL). Waits for the end without polling where the system can say when it comes. True
// once the process has ended (a child of ours may stay unreaped, but holds no file any more).
bool endProcess(qint64 pid, std::chrono::milliseconds grace = std::chrono::seconds(3));

} // namespace corvel::platform

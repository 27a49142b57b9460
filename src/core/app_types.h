// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace corvel {

// One entry of the listed image directory, as the image tool printed it.
struct DirEntry {
    QString name;
    QString size; // the size text, never converted; empty for a directory
    QString kind; // "DIR" or "FILE"
};

// One row of the choice dialog.
struct ChoiceItem {
    QString text;
    int value = 0;
    int image = 0;
    int disabled = 0;
};

// How the tool runner starts a program.
enum ToolRunMode : int {
    Listing = 0,
    Quiet = 1,
    Detached = 2,
    WaitVisible = 3,
    Logged = 4,
};

// How a started run ended: its exit code (-1 when a signal ended it) and, for a hidden run, what
// it wrote to standard error, which for the image tool is its reason for a refusal.
struct ToolExit {
    int code = 0;
    QString errorText;
};

} // namespace corvel

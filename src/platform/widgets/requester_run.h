// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDialog;
class QWidget;

namespace corvel::platform {

// Shows a requester and waits until it is answered: the one way every question of the program
// waits. The other windows take no input meanwhile, yet the requester is not modal in Qt's
// sense: Qt drops the window system's close requests for the windows a modal dialog blocks, and
// such a request must reach the main window, which cancels every open requester and ends the
// program. The requester must have no parent widget (disabling the owner would disable it too);
// it is kept above `owner` instead. Returns the requester's result code.
int runRequester(QDialog& requester, QWidget* owner);

// Rejects every requester runRequester waits on, innermost first.
void rejectOpenRequesters();

// The innermost requester runRequester waits on; nullptr when none is open.
QDialog* openRequester();

} // namespace corvel::platform

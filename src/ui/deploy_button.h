// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

namespace corvel {

class PcExplorer;

// "Deploy", shown only while the PC explorer's folder or one of its parents holds a deploy
// file, and its key F9, which works anywhere in the window (with no deploy file the action
// says so in the log).
class DeployButton final : public QPushButton {
    Q_OBJECT
public:
    DeployButton(QWidget* window, const PcExplorer* explorer);

Q_SIGNALS:
    void deployRequested();

private:
    void followFolder(const QString& folder);
};

} // namespace corvel

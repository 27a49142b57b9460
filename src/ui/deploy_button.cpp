// SPDX-License-Identifier: GPL-3.0-or-later
#include "deploy_button.h"

#include "deploy/deploy_file.h"
#include "pc_explorer.h"

#include <QShortcut>

namespace corvel {

// F9 anywhere in the window and a click on the button both emit deployRequested. The button shows
// only while the explorer's folder holds a deploy file, checked here and again on every
// folderShown.
DeployButton::DeployButton(QWidget* window, const PcExplorer* explorer)
    : QPushButton(QStringLiteral("Deploy"), window) {
    setToolTip(QStringLiteral("Copy the project's changed files into the image and run it (F9)"));
    // The shortcut hangs on the window, so it fires even while the button is hidden.
    auto* key = new QShortcut(QKeySequence(Qt::Key_F9), window);
    connect(key, &QShortcut::activated, this, &DeployButton::deployRequested);
    connect(this, &QPushButton::clicked, this, &DeployButton::deployRequested);
    connect(explorer, &PcExplorer::folderShown, this,
            [this, explorer] { followFolder(explorer->folder()); });
    followFolder(explorer->folder());
}

void DeployButton::followFolder(const QString& folder) {
    setVisible(findDeployFile(folder).has_value());
}

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deploy_file.h"

#include <QList>
#include <QString>

namespace corvel {

// One run of the image tool that a deploy needs.
struct DeployStep {
    enum class Kind { MakeFolder, Put };
    Kind kind = Kind::Put;
    // Put: the PC file, or a PC folder ending in "/" whose contents go into target.
    QString source;
    // The image path: the folder to make, the file to write, or the folder to fill.
    QString target;
    // Put: how many files the step copies when nothing is unchanged.
    int files = 0;
};

struct DeployPlan {
    QList<DeployStep> steps;
    // What could not be read on the PC; a plan with problems is not to be carried out.
    QStringList problems;

    int fileCount() const;
};

// The tool runs that carry out the file's copy lines, folders first. A folder whose tree holds
// no skipped name goes in one run; where a skip pattern matches, its folder is copied entry by
// entry so the skipped names never reach the image. Links to folders are not followed.
DeployPlan planDeploy(const DeployFile& file);

} // namespace corvel

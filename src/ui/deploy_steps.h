// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/app_state.h"
#include "core/result.h"
#include "deploy/deploy_plan.h"

#include <QSet>
#include <QStringList>

namespace corvel {

// The image tool runs of one deploy into one image: the copy plan with put --update, then the
// boot file. Counts what the tool copied and left alone, logs a line per copied file and moves
// the status bar's progress. Stops at the first run that fails.
class DeploySteps final {
public:
    DeploySteps(AppState& state, QString image, int totalFiles);

    Status copy(const DeployPlan& plan);
    // Installs bootFile as /nextzxos/autoexec.bas. A different file found there is kept beside
    // it as autoexec.corvel-saved.bas the first time, and never again: later it is taken to be
    // an earlier deploy's.
    Status installBoot(const QString& bootFile);

    int copied() const { return m_copied; }
    int unchanged() const { return m_unchanged; }

private:
    // Whether the folder step i asks for will be made by the run after it.
    bool folderMadeLater(const DeployPlan& plan, qsizetype i) const;
    Status makeFolder(const QString& folder);
    Status put(const QString& source, const QString& target, int files);
    // Gets an image file into destination; false when the image has no such file.
    bool fetch(const QString& imageFile, const QString& destination);
    Status run(const QString& what, const QStringList& arguments);
    void takeLine(const QString& line);
    void showProgress(int done);

    AppState& m_state;
    QString m_image;
    int m_total = 0;
    int m_copied = 0;
    int m_unchanged = 0;
    // Files of the steps already finished, and of the step running now.
    int m_doneBefore = 0;
    int m_stepFiles = 0;
    int m_copiedInStep = 0;
    // Image folders this deploy has made or filled, so known to be there.
    QSet<QString> m_madeFolders;
};

} // namespace corvel

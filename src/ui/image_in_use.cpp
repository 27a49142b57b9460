// SPDX-License-Identifier: GPL-3.0-or-later
#include "image_in_use.h"

#include "imagetool/argument_lines.h"
#include "platform/dialogs.h"
#include "platform/open_files.h"

#include <QFileInfo>

namespace corvel {

namespace {

QString holderName(const platform::FileHolder& holder) {
    // For example, "prog (pid 4120)", used in both the question and the log lines.
    return holder.program + QStringLiteral(" (pid ") + QString::number(holder.pid) + u')';
}

} // namespace

bool imageFreeForWriting(AppState& state, const QString& imagePath) {
    // An empty path has no holder to ask about, so the write goes on.
    if (imagePath.isEmpty())
        return true;
    const QString imageName = QFileInfo(imagePath).fileName();
    // Holders are asked one at a time. The first No or failed close stops at once, and holders
    // closed before then stay closed.
    for (const platform::FileHolder& holder : platform::processesHoldingFile(imagePath)) {
        const QString who = holderName(holder);
        const bool close = platform::dialogs().askYesNo(
            QStringLiteral("Disk image in use"), who + QStringLiteral(" has ") + imageName +
                                                     QStringLiteral(" open. Close it and go on?"));
        if (!close) {
            state.window->logLine(QStringLiteral("Nothing written to ") + imageName +
                                  QStringLiteral(": ") + who + QStringLiteral(" has it open"));
            return false;
        }
        // A failed close stops the write even though the person said Yes, and it leaves one log
        // line.
        if (!platform::endProcess(holder.pid)) {
            state.window->logLine(QStringLiteral("Nothing written to ") + imageName +
                                  QStringLiteral(": ") + who +
                                  QStringLiteral(" could not be closed"));
            return false;
        }
        state.window->logLine(QStringLiteral("Closed ") + who + QStringLiteral(", which had ") +
                              imageName + QStringLiteral(" open"));
    }
    return true;
}

bool currentImageFreeForWriting(AppState& state) {
    // The window's stored path may be quoted, so the quotes are removed before looking up holders.
    return imageFreeForWriting(state, unquotedImagePath(state.imagePath));
}

} // namespace corvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dialogs.h"

#include <QFont>
#include <QSize>
#include <QString>

class QWidget;

namespace corvel::platform {

// The real modal requesters behind the dialog interface. The application object installs it.
class WidgetDialogPresenter final : public DialogPresenter {
public:
    void messageBox(QWidget* owner, const QString& caption, const QString& text) override;
    bool askYesNo(QWidget* owner, const QString& title, const QString& text) override;
    QString inputText(QWidget* owner, const QString& title, const QString& prompt,
                      const QString& defaultText) override;
    QString openFileName(QWidget* owner, const QString& title, const QString& filters,
                         const QString& initialPath) override;
    void dismissOpen() override;
};

// The desktop's font for dialogs, whatever font the window that owns a dialog uses.
QFont dialogFont();
// Gives a requester the dialog font and its size (at least `minimum`), and centres it on its
// owner's window when that is shown.
void prepareDialog(QWidget* dialog, QWidget* owner, QSize minimum = QSize());
// The owner a requester opens over: the active window when there is one.
QWidget* requesterOwner(QWidget* owner);

QString toQtFilter(const QString& filters);

} // namespace corvel::platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"

#include "dialog_widgets.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace corvel::platform {

namespace {
WidgetDialogPresenter g_presenter;
int g_argc = 1;
char g_arg0[] = "corvel";
char* g_argv[] = {g_arg0, nullptr};
} // namespace

Platform::Platform() {
    if (QApplication::instance() == nullptr)
        m_ownedApp = std::make_unique<QApplication>(g_argc, g_argv);
    dialogs().setPresenter(&g_presenter);
}

Platform::~Platform() {
    dialogs().setPresenter(nullptr);
    m_ownedApp.reset();
}

// A child widget without a cursor of its own shows its parent's, so the controls would show the
// window's wait cursor too. While it is set, each control that has none gets the usual arrow
// (marked, so the reset takes back only what was pinned here).
void setWindowCursor(QWidget* window, WindowCursor cursor) {
    if (window == nullptr)
        return;
    static const char* const pinned = "corvelPinnedCursor";
    const QList<QWidget*> controls =
        window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (cursor == WindowCursor::Wait) {
        for (QWidget* control : controls) {
            if (control->isWindow() || control->testAttribute(Qt::WA_SetCursor))
                continue;
            control->setCursor(Qt::ArrowCursor);
            control->setProperty(pinned, true);
        }
        window->setCursor(Qt::WaitCursor);
        return;
    }
    window->unsetCursor();
    for (QWidget* control : controls) {
        if (!control->property(pinned).toBool())
            continue;
        control->unsetCursor();
        control->setProperty(pinned, QVariant());
    }
}

} // namespace corvel::platform

// SPDX-License-Identifier: GPL-3.0-or-later
#include "requester_run.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QWindow>
#include <vector>

namespace corvel::platform {

namespace {

// The requesters runRequester is waiting on, outermost first; an entry turns null once its dialog
// is destroyed, so each reader checks it before use.
std::vector<QPointer<QDialog>>& openRequesters() {
    static std::vector<QPointer<QDialog>> open;
    return open;
}

// The windows a person could type into besides the requester; they are given back afterwards,
// except those that were disabled already.
std::vector<QPointer<QWidget>> disableOtherWindows(const QDialog& requester) {
    std::vector<QPointer<QWidget>> disabled;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType kind = window->windowType();
        if (window == &requester || !window->isVisible() || !window->isEnabled() ||
            (kind != Qt::Window && kind != Qt::Dialog))
            continue;
        // Windows that were disabled already are skipped above, so the destructor enables only the
        // ones turned off here.
        window->setEnabled(false);
        disabled.emplace_back(window);
    }
    return disabled;
}

// Enabled again however the wait ends.
class WindowsDisabled final {
public:
    explicit WindowsDisabled(const QDialog& requester)
        : m_windows(disableOtherWindows(requester)) {}
    ~WindowsDisabled() {
        // A window destroyed during the wait has a null pointer and is passed over.
        for (const QPointer<QWidget>& window : m_windows)
            if (window)
                window->setEnabled(true);
    }
    WindowsDisabled(const WindowsDisabled&) = delete;
    WindowsDisabled& operator=(const WindowsDisabled&) = delete;

private:
    std::vector<QPointer<QWidget>> m_windows;
};

class OpenRequester final {
public:
    // runRequester calls nest, each inside the previous one's wait, so the entry popped here is
    // always the one this object pushed.
    explicit OpenRequester(QDialog& requester) { openRequesters().emplace_back(&requester); }
    ~OpenRequester() { openRequesters().pop_back(); }
    OpenRequester(const OpenRequester&) = delete;
    OpenRequester& operator=(const OpenRequester&) = delete;
};

} // namespace

int runRequester(QDialog& requester, QWidget* owner) {
    requester.setWindowModality(Qt::NonModal);
    // Creates the native window now, so windowHandle() is not null and the transient parent is set
    // before the first show.
    requester.winId();
    if (owner != nullptr && requester.windowHandle() != nullptr)
        requester.windowHandle()->setTransientParent(owner->window()->windowHandle());
    // Declared in this order so the requester leaves the open list before the other windows take
    // input again.
    const WindowsDisabled others(requester);
    const OpenRequester open(requester);
    QEventLoop wait;
    QObject::connect(&requester, &QDialog::finished, &wait, &QEventLoop::quit);
    requester.show();
    requester.raise();
    requester.activateWindow();
    // finished is the only thing that ends the wait, so it starts only while the requester is
    // showing.
    if (requester.isVisible())
        wait.exec();
    return requester.result();
}

void rejectOpenRequesters() {
    // Copied: a rejected requester's own answer may end waits and shrink the list meanwhile.
    const std::vector<QPointer<QDialog>> open = openRequesters();
    // Innermost first, so each inner wait ends before the one enclosing it.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (*it && (*it)->isVisible())
            (*it)->reject();
}

QDialog* openRequester() {
    const std::vector<QPointer<QDialog>>& open = openRequesters();
    return open.empty() ? nullptr : open.back().data();
}

} // namespace corvel::platform

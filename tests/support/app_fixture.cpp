// SPDX-License-Identifier: GPL-3.0-or-later
#include "app_fixture.h"

#include "core/startup.h"
#include "platform/dialogs.h"
#include "ui/operations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace corvel::test {

// The working directory moves into the fresh folder so that relative paths the program uses land
// there; the old one is kept for TearDown. Dialog records and closing state left by earlier tests
// are cleared, and the operations are installed before start() passes m_state to startUp.
void AppFixture::SetUp() {
    ASSERT_TRUE(m_folder.isValid());
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_folder.path());
    platform::dialogs().clearShown();
    platform::dialogs().resetClosing();
    m_state.ops = standardOperations();
}

void AppFixture::TearDown() {
    // The window is destroyed before the working directory is restored.
    m_state.window.reset();
    QDir::setCurrent(m_previousDir);
}

void AppFixture::start() {
    startUp(m_state);
}

MainWindow& AppFixture::window() const {
    return *static_cast<MainWindow*>(m_state.window.get());
}

// processEvents runs first so that pending Qt activity can queue UiEvents. The loop also runs when
// close is requested with an empty queue, so that the close is delivered. handleEvent is evaluated
// before && keepRunning, so later events are still handled after one has returned false, and the
// false result sticks.
bool AppFixture::dispatchPending() {
    QCoreApplication::processEvents();
    bool keepRunning = true;
    while (!m_state.events.empty() || m_state.events.closeRequested())
        keepRunning =
            m_state.ops.handleEvent(m_state, m_state.events.waitForEvent()) && keepRunning;
    return keepRunning;
}

// Parent folders are created first. If the file cannot be opened, nothing is written but the path
// is still returned.
QString AppFixture::writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString path = startFolder() + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QStringList AppFixture::logLines() const {
    return window().logView()->toPlainText().split(u'\n');
}

} // namespace corvel::test

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/window_cursor.h"

#include <memory>

class QApplication;
class QWidget;

namespace corvel::platform {

// Starts the platform: the Qt application object (window system, drag and drop) and the network
// library. When an application object exists already (tests), it is used as it is. It installs
// the real requesters behind the dialog interface for its lifetime.
class Platform final {
public:
    Platform();
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

private:
    std::unique_ptr<QApplication> m_ownedApp;
};

void setWindowCursor(QWidget* window, WindowCursor cursor);

} // namespace corvel::platform

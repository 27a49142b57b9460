// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace corvel::platform {

// Turns the session's request to end the program (SIGTERM, as sent at logout or by a service
// manager) into a close request on the GUI thread, so the settings are saved as when the window
// is closed (the caller dismisses open dialogs first, or the request would wait behind them).
// The signal handler only writes one byte to a socket the GUI thread watches. One watch at a
// time.
class TerminationWatch final {
public:
    explicit TerminationWatch(std::function<void()> onRequest);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    void handleWake();

    std::function<void()> m_onRequest;
    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace corvel::platform

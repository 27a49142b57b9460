// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui_event.h"

#include <deque>

namespace corvel {

// The queue between the window's signals and the main loop. Owned by the application state and
// used on the GUI thread only. Widgets post into it while Qt dispatches their events; the main
// loop takes one event at a time, and nested waits drop whatever arrived meanwhile.
class UiEventQueue final {
public:
    void post(UiEvent event);

    // Sleeps in Qt's event loop until a window event has been queued, then returns it.
    UiEvent waitForEvent();

    // Handles the window events already pending, without waiting, and drops the UiEvents they
    // produced: a click made during a nested wait is lost and never reaches the dispatcher.
    // Returns whether anything was dropped.
    bool pumpOneWindowEvent();

    // Sleeps until something wakes the event loop (a child's output or exit, a timer, a window
    // event), handles it, and drops the UiEvents produced. The nested waits are built on this.
    void sleepUntilWoken();

    // A close request from outside the window (the session ending). Unlike window events it
    // survives nested waits, so it reaches the main loop even when it arrives during a tool run;
    // waitForEvent hands it out first.
    void requestClose() { m_closeRequested = true; }

    bool empty() const { return m_events.empty(); }
    bool closeRequested() const { return m_closeRequested; }
    std::size_t size() const { return m_events.size(); }
    void clear() { m_events.clear(); }

private:
    std::deque<UiEvent> m_events;
    bool m_closeRequested = false;
};

} // namespace corvel

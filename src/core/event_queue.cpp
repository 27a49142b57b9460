// SPDX-License-Identifier: GPL-3.0-or-later
#include "event_queue.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace corvel {

void UiEventQueue::post(UiEvent event) {
    m_events.push_back(std::move(event));
}

UiEvent UiEventQueue::waitForEvent() {
    // Loops because processEvents can return after handling events that posted nothing.
    while (m_events.empty() && !m_closeRequested)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The close request comes before any queued events and is cleared so it is handed out once;
    // queued events wait for later calls.
    if (m_closeRequested) {
        m_closeRequested = false;
        return UiEvent{UiEventKind::CloseRequested, ControlId::None, ControlEventType::None, 0, {}};
    }
    UiEvent event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

bool UiEventQueue::pumpOneWindowEvent() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The result counts events queued before this call as well as those produced by it.
    const bool dropped = !m_events.empty();
    m_events.clear();
    return dropped;
}

void UiEventQueue::sleepUntilWoken() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Events queued before the sleep are dropped too, not only the ones it produced.
    m_events.clear();
}

} // namespace corvel

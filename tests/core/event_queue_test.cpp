// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/event_queue.h"

#include <gtest/gtest.h>
#include <QTimer>

using namespace corvel;
using corvel::UiEventQueue;

// A close request from the session must not be lost when it arrives during a tool run or a
// download, whose waits drop the window's events; and it wakes a main loop that is waiting.
TEST(UiEventQueue, CloseRequestSurvivesNestedWaitsAndWakesTheMainLoop) {
    UiEventQueue queue;
    queue.post(menuEvent(300));
    queue.requestClose();
    queue.pumpOneWindowEvent();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.waitForEvent().eventKind, UiEventKind::CloseRequested);

    QTimer::singleShot(20, [&queue] { queue.requestClose(); });
    EXPECT_EQ(queue.waitForEvent().eventKind, UiEventKind::CloseRequested);
    queue.post(menuEvent(301));
    EXPECT_EQ(queue.waitForEvent().menuNumber, 301);
}

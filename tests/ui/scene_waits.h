#pragma once
// Waits on states of the window's scene that animations reach, each within a bound.

#include "find_item.h"
#include "support/event_loop_wait.h"

#include <gtest/gtest.h>

/** Runs the loop until the Generate button has grown or shrunk to its height for the run
    state (it animates over 400 ms and the page's generate area follows it), then until the
    layouts are solved. */
inline bool generateAreaAtRest (QQuickItem* root, bool generating)
{
    const double height = generating ? 80 : 52;
    const bool rested = processEventsUntil ([root, height] {
        QQuickItem* button = findItem (root, "GenerateButton");
        return button == nullptr || button->height() == height;
    });
    return settleLayouts() && rested;
}

/** Posted calls delivered and every layout solved, within a bound. */
inline void settle()
{
    EXPECT_TRUE (settleLayouts());
}

// The Platform global: reduced motion from the environment, silent equal sets.

#include "platform.h"

#include "signal_counter.h"

#include <gtest/gtest.h>

using vantelo::ui::Platform;

// Passes sample strings straight to the parser, without setting the process environment, and
// counts change signals on a locally built Platform.
TEST (Platform, ReduceMotionOnlyForValuesStartingWithOne)
{
    EXPECT_FALSE (Platform::reduceMotionFromEnvironment (nullptr));
    // A number parser would skip the space in " 1" and accept it.
    for (const char* off : { "", "0", "true", " 1" })
        EXPECT_FALSE (Platform::reduceMotionFromEnvironment (off)) << off;
    for (const char* on : { "1", "10", "1abc" })
        EXPECT_TRUE (Platform::reduceMotionFromEnvironment (on)) << on;
}

TEST (Platform, StartsFalseAndNotifiesOnlyOnChange)
{
    Platform p;
    EXPECT_FALSE (p.get_is_windows());
    EXPECT_FALSE (p.get_reduce_motion());
    SignalCounter spy (&p, &Platform::reduce_motionChanged);
    // Of these three sets only the second changes the value, so the count is 1.
    p.set_reduce_motion (false);
    p.set_reduce_motion (true);
    p.set_reduce_motion (true);
    EXPECT_EQ (spy.count(), 1);
}

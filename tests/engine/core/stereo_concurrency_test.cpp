// A writer that hands finished samples to a reader behind it lets the reader go however
// it ends: a write that stops or throws still leaves the count at its end, so a reader
// waiting on it is never held for ever.

#include "core/stereo_concurrency.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

using namespace vantelo;

TEST (WriteInSteps, AReaderBehindIsLetGoHoweverTheWriterEnds)
{
    constexpr int n = 100, step = 10;
    enum class End
    {
        whole,
        stops,
        throws
    };
    for (const End end : { End::whole, End::stops, End::throws })
    {
        std::atomic<int> count { 0 };
        // The reader waits for the last sample, on a thread of its own, as a meter does.
        auto reader = std::async (std::launch::async, [&] { return waitBeyond (count, n - 1); });
        int written = 0;
        const auto write = [&] (int from, int to) {
            if (from >= 30 && end == End::throws)
                throw std::runtime_error ("the writer failed");
            if (from >= 30 && end == End::stops)
                return false;
            written = to;
            return true;
        };
        if (end == End::throws)
            EXPECT_THROW (writeInSteps (count, n, step, write), std::runtime_error);
        else
            writeInSteps (count, n, step, write);
        EXPECT_EQ (written, end == End::whole ? n : 30) << int (end);
        EXPECT_EQ (count.load(), n) << int (end);
        const bool letGo = reader.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
        EXPECT_TRUE (letGo) << int (end);
        if (! letGo) // let it go by hand, so that the test ends
        {
            count.store (n);
            count.notify_all();
        }
        EXPECT_EQ (reader.get(), n) << int (end);
    }
}

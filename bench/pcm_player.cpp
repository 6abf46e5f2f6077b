// The player's fade machine per device period: microseconds for one 1024-frame stereo
// period in each state that does work, and the number of heap allocations made while
// rendering (which must be zero: the audio thread may not allocate).

#include "audio/pcm_renderer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// Constant-initialised, so allocations made by other static constructors before main can already
// count here. main never resets it and works with differences.
std::atomic<long> allocations { 0 };
} // namespace

// Replaces the global operator new for the whole program, so allocations inside the renderer are
// counted as well as those made here; the default array form forwards to it. A size of 0 becomes 1
// because malloc (0) may return null, which would be mistaken for exhausted memory.
void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Must pair with the malloc above: both this and the sized form hand the block to free.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

using vantelo::audio::PcmRenderer;

int main()
{
    constexpr int kFrames = 1024, kRounds = 20000;
    const int64_t total = 48000 * 60;
    std::vector<float> left (size_t (total), 0.25f), right (size_t (total), -0.25f);
    std::vector<float> out (size_t (kFrames) * 2);

    struct Case
    {
        const char* name;
        // Runs before the clock starts in every round, to bring the renderer to the state under
        // test. The lambdas capture nothing, so they convert to plain function pointers.
        void (*prepare) (PcmRenderer&, std::vector<float>&);
    };
    const Case cases[] = {
        { "Playing",
          [] (PcmRenderer& r, std::vector<float>& buf) {
              r.play();
              r.renderPeriod (buf.data(), 1024);
          } },
        { "FadeIn",
          [] (PcmRenderer& r, std::vector<float>&) {
              r.stop();
              r.play();
          } },
        { "seek fade",
          [] (PcmRenderer& r, std::vector<float>& buf) {
              r.play();
              r.renderPeriod (buf.data(), 1024);
              r.seekTo (0.5f);
          } },
        { "pause fade",
          [] (PcmRenderer& r, std::vector<float>& buf) {
              r.play();
              r.renderPeriod (buf.data(), 1024);
              r.pause();
          } },
        { "loop point",
          [] (PcmRenderer& r, std::vector<float>& buf) {
              r.setLoop (true);
              r.play();
              r.renderPeriod (buf.data(), 1024);
              r.seekTo (0.99999f);
              r.renderPeriod (buf.data(), 1024);
          } },
    };

    std::printf ("renderer, one %d-frame stereo period at 48 kHz (%d rounds each)\n", kFrames, kRounds);
    for (const auto& c : cases)
    {
        // A new renderer for each case keeps settings such as the loop flag out of the next one;
        // within a case, state carries over from round to round.
        PcmRenderer r;
        r.attach ({ left.data(), right.data() }, total, 2, 48000);
        r.setDeviceRunning (true);
        double worst = 0.0, sum = 0.0;
        long allocated = 0;
        for (int i = 0; i < kRounds; ++i)
        {
            c.prepare (r, out);
            // Read after prepare, so only allocations during the timed call are added.
            const long before = allocations.load();
            const auto t0 = std::chrono::steady_clock::now();
            r.renderPeriod (out.data(), kFrames);
            const auto t1 = std::chrono::steady_clock::now();
            allocated += allocations.load() - before;
            const double us = std::chrono::duration<double, std::micro> (t1 - t0).count();
            sum += us;
            worst = std::max (worst, us);
        }
        // For scale, 1024 frames at 48 kHz last about 21,333 us.
        std::printf ("  %-10s  mean %6.2f us   worst %7.2f us   allocations %ld\n", c.name, sum / kRounds, worst, allocated);
    }
    return 0;
}

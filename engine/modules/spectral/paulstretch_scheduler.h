#pragma once
// The stretch's frames on several threads: the order in which their tasks may run.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vantelo::paulstretch
{
// ---------------------------------------------------------------------------------
// Frames on several threads
//
// The random draws (jitter and one phase per bin) form a serial chain: they are taken
// chunk by chunk, in their order, by whichever thread is free. The rest runs as tasks
// on any thread: a chunk's phase smoothing (serial from frame to frame but independent
// from bin to bin, so it goes in slices of bins), its output pages made resident, and
// the FFTs and overlap-add of its frames in groups of consecutive frames. Chunks follow
// each other without a pause: a thread takes the next chunk's groups as soon as that
// chunk's phases are ready, while others finish the chunk before. Output samples
// receive their frames' windows in frame order, as on one thread: a group adds straight
// into the output from the point where no earlier group reaches (three hops in), keeps
// its first frames' parts before that point aside, and those are added once the group
// before it has finished. So the sound is the same on any number of threads.

constexpr int kHeadHops = 3; // a frame spans four hops: it reaches three into the next group

struct Group
{
    int first = 0, count = 0;
    float* head = nullptr; // kHeadHops x (kHeadHops + 1) / 2 hops: the first frames' parts before the group's own region
    std::atomic<int> finished { 0 }; // of this group and the one before: the second to finish adds the head
};

/** Runs a stretch's tasks on the caller's thread and up to threads - 1 helpers, each
    thread taking whatever is ready: the next chunk's draws first (the serial chain),
    then smoothing slices, output pages and groups, the lowest chunk first. A chunk's
    phases are smoothed once it is drawn and the chunk before is smoothed (its last
    row is their start); its groups run once it is smoothed. A phase slot takes a new
    chunk's draws once the chunk in it has had its groups and the chunk after it its
    smoothing, and a head space is taken again once its head was added. */
class FrameTasks
{
public:
    struct Steps
    {
        std::function<void (int chunk)> draw, page;
        std::function<void (int chunk, int slice)> smooth;
        /** Runs a group; returns the heads it added: 1 its own, 2 the next group's. */
        std::function<int (int group, int thread)> group;
        /** Called on the caller's thread for every chunk in order once its groups ran. */
        std::function<void (int chunk)> chunkDone;
    };

    /** groupStarts: the first group of every chunk and the group count after them;
        heads: how many head spaces the groups take in turn. */
    FrameTasks (int threads, int slots, int slices, std::vector<int> groupStarts, int heads)
        : wanted (std::max (1, threads)),
          slotCount (slots),
          sliceCount (slices),
          chunkCount (static_cast<int> (groupStarts.size()) - 1),
          headCount (heads),
          firstGroup (std::move (groupStarts)),
          groupTotal (firstGroup.back()),
          slicesTaken ((size_t) chunkCount, 0),
          slicesDone ((size_t) chunkCount, 0),
          groupsRun ((size_t) chunkCount, 0),
          headAdded ((size_t) groupTotal, 0)
    {}

    int threads() const noexcept { return wanted; }

    /** Runs every task; false when cancel was set first. */
    bool run (const Steps& work, const std::atomic<bool>* cancelFlag);

private:
    enum class Kind
    {
        none,
        draw,
        smooth,
        page,
        group
    };
    struct Task
    {
        Kind kind = Kind::none;
        int index = 0, part = 0;
    };

    int groupCountOf (int c) const noexcept { return firstGroup[(size_t) c + 1] - firstGroup[(size_t) c]; }
    bool smoothed (int c) const noexcept { return slicesDone[(size_t) c] == sliceCount; }

    /** Chunk c's slot is free once the chunk slots before it had its groups run and
        the chunk after that one was smoothed from its last row. */
    bool slotFree (int c) const noexcept;

    Task take() noexcept;

    int execute (const Task& t, int thread);

    void complete (const Task& t, int heads) noexcept;

    void loop (int thread);

    /** The caller's progress, chunk by chunk in order, outside the lock. */
    void reportChunks (std::unique_lock<std::mutex>& lock);

    const int wanted, slotCount, sliceCount, chunkCount, headCount;
    const std::vector<int> firstGroup;
    const int groupTotal;
    const Steps* steps = nullptr;
    const std::atomic<bool>* cancel = nullptr;

    std::mutex mutex;
    std::condition_variable wake;
    int sleepers = 0;
    bool stopped = false, drawing = false;
    int drawn = 0, smoothing = 0, paged = 0, nextGroup = 0, groupChunk = 0, groupsFinished = 0, reported = 0;
    std::vector<int> slicesTaken, slicesDone, groupsRun;
    std::vector<char> headAdded;
};
} // namespace vantelo::paulstretch

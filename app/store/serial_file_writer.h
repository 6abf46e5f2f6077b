#pragma once
// Crash-safe whole-file writes done one after another on a thread of their own, so a
// durable write (which waits for the disk) never holds up the thread that asks for it.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantelo
{
class SerialFileWriter
{
public:
    /** Told on the writer's thread whether a write reached the disk, with the system's
        reason when it did not. */
    using Done = std::function<void (bool written, const std::string& reason)>;

    SerialFileWriter() = default;
    /** Finishes every write asked for before it returns. */
    ~SerialFileWriter();
    SerialFileWriter (const SerialFileWriter&) = delete;
    SerialFileWriter& operator= (const SerialFileWriter&) = delete;

    /** Queues a write of text to path (as writeFileAtomically does it); writes run in the
        order they were asked for. The thread starts with the first write; without one
        (the system would not start it) the write is done before this returns. */
    void write (std::filesystem::path path, std::string text, Done done = {});
    /** Waits until every write asked for so far has ended. */
    void flush();

private:
    struct Job
    {
        std::filesystem::path path;
        std::string text;
        Done done;
    };
    void run();
    /** Takes the first job off the queue and writes it, the lock released meanwhile. */
    void writeNext (std::unique_lock<std::mutex>& lock);

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    bool busy = false;
    bool stopping = false;
    std::thread worker;
};
} // namespace vantelo

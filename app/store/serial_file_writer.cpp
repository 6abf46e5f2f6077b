#include "store/serial_file_writer.h"

#include "threads/guarded_thread.h"
#include "store/json_file.h"

namespace vantelo
{
SerialFileWriter::~SerialFileWriter()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    changed.notify_all();
    if (worker.joinable())
        worker.join();
}

void SerialFileWriter::write (std::filesystem::path path, std::string text, Done done)
{
    std::unique_lock<std::mutex> lock (mutex);
    queue.push_back ({ std::move (path), std::move (text), std::move (done) });
    if (! worker.joinable())
        worker = startGuardedThread ("settings writer", [this] { run(); });
    if (worker.joinable())
    {
        lock.unlock();
        changed.notify_all();
        return;
    }
    // No thread could be had: the writes are done here, still one after another (a caller
    // already writing takes the later ones too).
    while (! busy && ! queue.empty())
        writeNext (lock);
}

void SerialFileWriter::flush()
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return queue.empty() && ! busy; });
}

void SerialFileWriter::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    for (;;)
    {
        changed.wait (lock, [this] { return stopping || ! queue.empty(); });
        // Stopping still drains the queue: every write asked for reaches the disk.
        if (queue.empty())
            return;
        writeNext (lock);
    }
}

void SerialFileWriter::writeNext (std::unique_lock<std::mutex>& lock)
{
    Job job = std::move (queue.front());
    queue.pop_front();
    busy = true;
    lock.unlock();
    std::string reason;
    const bool written = writeFileAtomically (job.path, job.text, &reason);
    if (job.done)
        job.done (written, reason);
    lock.lock();
    busy = false;
    changed.notify_all();
}
} // namespace vantelo

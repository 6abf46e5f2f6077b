#pragma once
// The saves of result files, each published as a shared "done" future (true when the file
// was written whole). Workers that need a result file complete (an export, the next
// generation, a clear) wait on their own thread for the save of that file; the UI thread
// never waits. The list itself is kept on the UI thread only; the futures may travel.

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantelo
{
class PendingSaves
{
public:
    /** Registers the save of path; the saver fulfils the returned promise when done. */
    std::shared_ptr<std::promise<bool>> begin (const std::string& path)
    {
        auto promise = std::make_shared<std::promise<bool>>();
        saves[path] = promise->get_future().share();
        order.push_back (path);
        return promise;
    }

    /** The save of path, or an invalid future when none was started. */
    std::shared_future<bool> of (const std::string& path) const
    {
        const auto it = saves.find (path);
        return it == saves.end() ? std::shared_future<bool>() : it->second;
    }

    /** The most recently started save, or an invalid future. */
    std::shared_future<bool> latest() const { return order.empty() ? std::shared_future<bool>() : of (order.back()); }

    /** True while the save of path has not finished. */
    bool running (const std::string& path) const { return isRunning (of (path)); }
    bool anyRunning() const
    {
        for (const auto& [path, f] : saves)
            if (isRunning (f))
                return true;
        return false;
    }

    /** The paths whose save still runs. */
    std::vector<std::string> runningPaths() const
    {
        std::vector<std::string> out;
        for (const auto& [path, f] : saves)
            if (isRunning (f))
                out.push_back (path);
        return out;
    }

    void forget (const std::string& path)
    {
        saves.erase (path);
        std::erase (order, path);
    }

    /** Waits for a save; an invalid future counts as a save that succeeded long ago. */
    static bool await (const std::shared_future<bool>& f) { return ! f.valid() || f.get(); }

    /** Waits for f (any shared future; an invalid one is done) until it is ready or
        cancel is set, looking every few milliseconds; true when it became ready. */
    template <typename T>
    static bool awaitUnlessCancelled (const std::shared_future<T>& f, const std::atomic<bool>& cancel)
    {
        while (f.valid() && f.wait_for (std::chrono::milliseconds (10)) != std::future_status::ready)
            if (cancel.load())
                return false;
        return true;
    }

private:
    static bool isRunning (const std::shared_future<bool>& f)
    {
        return f.valid() && f.wait_for (std::chrono::seconds (0)) != std::future_status::ready;
    }
    std::map<std::string, std::shared_future<bool>> saves;
    std::vector<std::string> order;
};
} // namespace vantelo

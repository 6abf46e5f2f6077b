#pragma once
// The long-lived thread that renders window backdrops off the UI thread. Requests replace
// each other (only the newest waiting one is rendered), and a picture reaches the window
// only while no newer request has been made since it was asked for.

#include "look/backdrop_render.h"
#include "threads/worker_poster.h"

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vantelo
{
class BackdropWorker
{
public:
    using Render = std::function<QImage (const BackdropParams&)>;
    using Show = std::function<void (const QImage&)>;

    /** show runs on the UI thread with each picture that is still current. */
    explicit BackdropWorker (Show show, Render render = renderImage);
    ~BackdropWorker();
    BackdropWorker (const BackdropWorker&) = delete;
    BackdropWorker& operator= (const BackdropWorker&) = delete;

    /** UI thread: queues the backdrop request, starting the thread on first use with that poster. */
    void request (const BackdropParams& params, const WorkerPoster& poster);
    /** UI thread: ends the thread (also with a request waiting) and joins it. */
    void stop();

    bool started() const { return thread.joinable(); }
    uint64_t serial() const { return currentSerial.load(); }

    /** The backdrop as an image the window can show. */
    static QImage renderImage (const BackdropParams& params);

private:
    void run (WorkerPoster poster);

    Show show;
    Render render;
    std::mutex mutex;
    std::condition_variable wake;
    BackdropParams pending;
    bool hasPending = false;
    bool stopping = false;
    std::atomic<uint64_t> currentSerial { 0 };
    std::thread thread;
};
} // namespace vantelo

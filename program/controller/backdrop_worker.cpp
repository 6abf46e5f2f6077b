/*
 * Renders window backdrops on one thread and hands each finished picture back through a poster.
 * request() overwrites a single pending slot and advances a serial under the mutex; run() takes
 * the slot, renders with the mutex released and posts the picture with the serial it was taken
 * under. The posted step shows the picture if that serial is still current.
 */
#include "controller/backdrop_worker.h"

#include "threads/guarded_thread.h"

namespace vantelo
{
BackdropWorker::BackdropWorker (Show s, Render r) : show (std::move (s)), render (std::move (r))
{}

BackdropWorker::~BackdropWorker()
{
    stop();
}

QImage BackdropWorker::renderImage (const BackdropParams& params)
{
    auto* picture = new BackdropImage (renderDreamBackdrop (params));
    // The image wraps the rendered buffer without a copy and frees it with the last user.
    return QImage (
        picture->rgba.data(),
        static_cast<int> (picture->width),
        static_cast<int> (picture->height),
        static_cast<qsizetype> (picture->width) * 4,
        QImage::Format_RGBA8888,
        [] (void* p) { delete static_cast<BackdropImage*> (p); },
        picture);
}

void BackdropWorker::request (const BackdropParams& params, const WorkerPoster& poster)
{
    // Not joinable before the first request and after stop(). The flag is cleared before the
    // thread starts, or run() would return at once.
    if (! thread.joinable())
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            stopping = false;
        }
        thread = startGuardedThread ("backdrop worker", [this, poster] { run (poster); });
    }
    {
        std::lock_guard<std::mutex> lock (mutex);
        ++currentSerial;
        pending = params;
        hasPending = true;
    }
    wake.notify_one();
}

void BackdropWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        // Makes pictures already posted stale, so they are not shown after the stop.
        ++currentSerial;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void BackdropWorker::run (WorkerPoster poster)
{
    for (;;)
    {
        BackdropParams params;
        uint64_t serial = 0;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return hasPending || stopping; });
            if (stopping)
                return;
            params = pending;
            hasPending = false;
            serial = currentSerial.load();
        }
        // A picture that cannot be drawn leaves the last one up; later requests still come.
        QImage image;
        // With requests 6 and 7 arriving while 5 renders, 7 overwrites 6 and picture 5 fails the
        // serial check.
        runGuarded ("backdrop worker", [&] { image = render (params); });
        if (image.isNull())
            continue;
        poster.post ([this, image = std::move (image), serial] {
            if (serial == currentSerial.load())
                show (image);
        });
    }
}
} // namespace vantelo

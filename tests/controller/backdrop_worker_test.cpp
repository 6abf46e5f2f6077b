// The backdrop thread: only the newest of two quick requests reaches the window, a stop
// with a request waiting ends the thread without rendering it, and posts made after the
// controller's token is gone never run.

#include "controller/backdrop_worker.h"
#include "controller_test_app.h"
#include "controller/ui_thread_poster.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vantelo;
using vantelo::BackdropParams;
using vantelo::BackdropWorker;
using vantelo::WorkerPoster;

namespace
{
BackdropParams paramsOfWidth (uint32_t w)
{
    return BackdropParams { w, 10, 1.0f };
}
} // namespace

TEST (BackdropWorker, OnlyTheNewestOfTwoQuickRequestsIsShown)
{
    controllerTestApp();
    vantelo::ui::UiThreadPoster poster;
    auto token = std::make_shared<int> (1);
    std::vector<int> shown;
    std::atomic<int> rendering { 0 };
    std::atomic<bool> releaseFirst { false };
    BackdropWorker worker ([&] (const QImage& image) { shown.push_back (image.width()); },
                           [&] (const BackdropParams& params) {
                               if (params.width == 1)
                               {
                                   rendering = 1;
                                   while (! releaseFirst)
                                       std::this_thread::yield();
                               }
                               return QImage (static_cast<int> (params.width), 1, QImage::Format_RGBA8888);
                           });
    worker.request (paramsOfWidth (1), WorkerPoster (token));
    while (rendering == 0)
        std::this_thread::yield();
    worker.request (paramsOfWidth (2), WorkerPoster (token)); // arrives while the first renders
    releaseFirst = true;
    processEventsUntil ([&] { return ! shown.empty(); });
    processEventsFor (200); // a fixed time on purpose: a stale first picture would be in by now
    EXPECT_EQ (shown, std::vector<int> { 2 });
    worker.stop();
}

TEST (BackdropWorker, StopEndsTheThreadWithARequestWaiting)
{
    controllerTestApp();
    auto token = std::make_shared<int> (1);
    std::atomic<int> renders { 0 };
    BackdropWorker* self = nullptr;
    uint64_t serialAfterSecond = 0;
    std::atomic<bool> secondQueued { false };
    BackdropWorker worker ([] (const QImage&) {},
                           [&] (const BackdropParams&) {
                               ++renders;
                               // Hold the first render until stop() has marked the thread to end.
                               while (! secondQueued || self->serial() <= serialAfterSecond)
                                   std::this_thread::yield();
                               return QImage (1, 1, QImage::Format_RGBA8888);
                           });
    self = &worker;
    worker.request (paramsOfWidth (1), WorkerPoster (token));
    while (renders == 0)
        std::this_thread::yield();
    worker.request (paramsOfWidth (2), WorkerPoster (token));
    serialAfterSecond = worker.serial();
    secondQueued = true;
    worker.stop(); // joins
    EXPECT_FALSE (worker.started());
    EXPECT_EQ (renders.load(), 1);
}

TEST (WorkerPoster, PostsRunOnlyWhileTheTokenLives)
{
    controllerTestApp();
    vantelo::ui::UiThreadPoster poster;
    auto token = std::make_shared<int> (1);
    int ran = 0;
    // Taken on the UI thread, used by the worker; the token goes while posts are queued.
    const WorkerPoster toUi (token);
    std::thread worker ([&] {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE (toUi.post ([&] { ++ran; }));
    });
    worker.join();
    token.reset();
    EXPECT_TRUE (deliverPostedCalls());
    EXPECT_EQ (ran, 0);

    // With the token alive they run; a default poster's never do.
    auto live = std::make_shared<int> (1);
    WorkerPoster (live).post ([&] { ++ran; });
    WorkerPoster().post ([&] { ran += 100; });
    EXPECT_TRUE (deliverPostedCalls());
    EXPECT_EQ (ran, 1);
}

TEST (WorkerPoster, ManyWorkersPostingWhileTheTokenIsDropped)
{
    controllerTestApp();
    vantelo::ui::UiThreadPoster poster;
    auto token = std::make_shared<int> (1);
    std::atomic<int> ranAfterDrop { 0 };
    bool dropped = false;
    std::vector<std::thread> workers;
    std::atomic<bool> go { false };
    for (int w = 0; w < 4; ++w)
        workers.emplace_back ([&, p = WorkerPoster (token)] {
            while (! go)
                std::this_thread::yield();
            for (int i = 0; i < 2000; ++i)
                p.post ([&] {
                    if (dropped)
                        ++ranAfterDrop;
                });
        });
    go = true;
    QCoreApplication::processEvents(); // one pass on purpose: run some posts while the rest still come
    token.reset(); // on the UI thread, while the workers still post
    dropped = true;
    for (auto& t : workers)
        t.join();
    EXPECT_TRUE (deliverPostedCalls());
    EXPECT_EQ (ranAfterDrop.load(), 0);
}

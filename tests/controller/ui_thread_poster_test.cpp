// Tasks posted from worker threads run on the UI thread while the poster lives, and are
// dropped once it is gone.

#include "threads/ui_poster.h"
#include "controller_test_app.h"
#include "controller/ui_thread_poster.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace vantelo;

TEST (UiThreadPoster, RunsWorkerTasksOnTheUiThreadUntilDestroyed)
{
    controllerTestApp();
    std::vector<bool> ranOnUiThread;
    bool posted = false;
    {
        vantelo::ui::UiThreadPoster poster;
        std::thread worker ([&] {
            posted = vantelo::UiPoster::post ([&] { ranOnUiThread.push_back (QThread::currentThread() == qApp->thread()); });
        });
        worker.join();
        EXPECT_TRUE (posted);
        EXPECT_TRUE (ranOnUiThread.empty()); // queued, not run on the worker
        EXPECT_TRUE (deliverPostedCalls());
        ASSERT_EQ (ranOnUiThread.size(), 1u);
        EXPECT_TRUE (ranOnUiThread[0]);

        // Queued but never run: dropped with the poster.
        vantelo::UiPoster::post ([&] { ranOnUiThread.push_back (true); });
    }
    EXPECT_TRUE (deliverPostedCalls());
    EXPECT_EQ (ranOnUiThread.size(), 1u);
    EXPECT_FALSE (vantelo::UiPoster::post ([] {}));
}

// Workers hand over what they built while the UI thread is busy taking earlier tasks: under
// ThreadSanitizer this checks that the hand-over itself orders the two threads, and in any
// build that no task is lost, run twice or run out of its worker's order.
TEST (UiThreadPoster, TasksBuiltOnWorkersArriveWholeAndInOrderWhileTheUiThreadRuns)
{
    controllerTestApp();
    constexpr int workers = 2, tasksEach = 300;
    std::vector<std::vector<int>> seen (workers);
    int wrong = 0;
    vantelo::ui::UiThreadPoster poster;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back ([&, w] {
            for (int i = 0; i < tasksEach; ++i)
            {
                std::vector<int> payload (64, i); // written here, read on the UI thread
                vantelo::UiPoster::post ([&, w, i, payload = std::move (payload)] {
                    if (QThread::currentThread() != qApp->thread() || payload != std::vector<int> (64, i))
                        ++wrong;
                    seen[static_cast<size_t> (w)].push_back (i);
                });
            }
        });
    const bool all = processEventsUntil (
        [&] { return seen[0].size() + seen[1].size() == static_cast<size_t> (workers * tasksEach); });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE (deliverPostedCalls());
    EXPECT_TRUE (all);
    EXPECT_EQ (wrong, 0);
    for (const auto& order : seen)
    {
        ASSERT_EQ (order.size(), static_cast<size_t> (tasksEach));
        for (int i = 0; i < tasksEach; ++i)
            EXPECT_EQ (order[static_cast<size_t> (i)], i);
    }
}

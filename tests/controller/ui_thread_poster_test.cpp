// Tasks posted from worker threads run on the UI thread while the poster lives, and are
// dropped once it is gone.

#include "threads/ui_poster.h"
#include "controller_test_app.h"
#include "controller/ui_thread_poster.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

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
        QCoreApplication::processEvents();
        ASSERT_EQ (ranOnUiThread.size(), 1u);
        EXPECT_TRUE (ranOnUiThread[0]);

        // Queued but never run: dropped with the poster.
        vantelo::UiPoster::post ([&] { ranOnUiThread.push_back (true); });
    }
    QCoreApplication::processEvents();
    EXPECT_EQ (ranOnUiThread.size(), 1u);
    EXPECT_FALSE (vantelo::UiPoster::post ([] {}));
}

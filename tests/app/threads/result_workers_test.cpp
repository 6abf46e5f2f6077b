// Save bookkeeping and worker threads: a worker waits for the save of the file it needs,
// never the UI thread; every worker is joined, none is detached; a worker that throws
// ends its own work, never the program, and says so.

#include "store/serial_file_writer.h"
#include "support/address_space_limit.h"
#include "support/scratch_environment.h"
#include "threads/guarded_thread.h"
#include "threads/latest_job_worker.h"
#include "threads/pending_saves.h"
#include "threads/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vantelo;

TEST (PendingSaves, WorkersWaitForTheSaveOfTheirFile)
{
    PendingSaves saves;
    EXPECT_FALSE (saves.of ("a.wav").valid());
    EXPECT_TRUE (PendingSaves::await (saves.of ("a.wav"))); // no save: nothing to wait for

    auto a = saves.begin ("a.wav");
    auto b = saves.begin ("b.wav");
    EXPECT_TRUE (saves.running ("a.wav"));
    EXPECT_TRUE (saves.anyRunning());
    EXPECT_EQ (saves.runningPaths(), (std::vector<std::string> { "a.wav", "b.wav" }));

    std::atomic<int> seen { -1 };
    WorkerThreads workers { "test work" };
    const auto id = workers.start ([f = saves.of ("a.wav"), &seen] { seen = PendingSaves::await (f) ? 1 : 0; });
    std::this_thread::sleep_for (std::chrono::milliseconds (20)); // on purpose: it may not end within it
    EXPECT_EQ (seen.load(), -1); // still waiting
    a->set_value (false); // the save failed
    workers.join (id);
    EXPECT_EQ (seen.load(), 0);
    EXPECT_FALSE (saves.running ("a.wav"));

    EXPECT_EQ (saves.latest().valid(), true);
    b->set_value (true);
    EXPECT_TRUE (PendingSaves::await (saves.latest()));
    EXPECT_FALSE (saves.anyRunning());
    saves.forget ("b.wav");
    EXPECT_FALSE (saves.of ("b.wav").valid());
    EXPECT_FALSE (PendingSaves::await (saves.latest())); // a.wav is the latest again
}

TEST (PendingSaves, AWaitThatCanBeCancelledGivesUpPromptlyAndTheSaveGoesOn)
{
    PendingSaves saves;
    std::atomic<bool> cancel { false };
    EXPECT_TRUE (PendingSaves::awaitUnlessCancelled (saves.of ("none.wav"), cancel)); // nothing to wait for

    auto a = saves.begin ("a.wav");
    std::thread canceller ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (PendingSaves::awaitUnlessCancelled (saves.of ("a.wav"), cancel));
    const auto waited = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_LT (waited, std::chrono::seconds (2)); // a correctness bound: it must not wait for the save
    EXPECT_TRUE (saves.running ("a.wav"));

    // A save that is done counts as done even with cancel set.
    a->set_value (true);
    EXPECT_TRUE (PendingSaves::awaitUnlessCancelled (saves.of ("a.wav"), cancel));
    std::promise<void> freed;
    const std::shared_future<void> release = freed.get_future().share();
    cancel = false;
    freed.set_value();
    EXPECT_TRUE (PendingSaves::awaitUnlessCancelled (release, cancel));
}

TEST (WorkerThreads, EveryThreadIsJoinedAtTheEnd)
{
    std::atomic<int> done { 0 };
    {
        WorkerThreads workers { "test work" };
        for (int i = 0; i < 4; ++i)
            workers.start ([&] {
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                ++done;
            });
        workers.join (2);
        workers.join (99); // unknown: nothing
        EXPECT_EQ (workers.size(), 3u);
    }
    EXPECT_EQ (done.load(), 4);
}

TEST (GuardedThreads, AThrowingBodyEndsItselfSaysSoAndRecovers)
{
    std::mutex mutex;
    std::vector<std::string> told;
    setThreadFailureReporter ([&] (const std::string& text) {
        std::lock_guard<std::mutex> lock (mutex);
        told.push_back (text);
    });
    struct Case
    {
        std::function<void()> body;
        const char* line;
    };
    const Case cases[] = {
        { [] { throw std::bad_alloc(); }, "[Vantelo] The test work stopped: out of memory\n" },
        { [] { throw std::filesystem::filesystem_error ("cannot list", std::make_error_code (std::errc::permission_denied)); },
          "[Vantelo] The test work stopped: filesystem error: cannot list: Permission denied\n" },
        { [] { throw 42; }, "[Vantelo] The test work stopped: an unknown error\n" },
    };
    for (const auto& c : cases)
    {
        std::atomic<bool> recovered { false };
        testing::internal::CaptureStderr();
        startGuardedThread ("test work", c.body, [&] (const char*) { recovered = true; }).join();
        EXPECT_EQ (testing::internal::GetCapturedStderr(), c.line);
        EXPECT_TRUE (recovered);
    }
    // A recovery that throws too is caught as well.
    testing::internal::CaptureStderr();
    startGuardedThread (
        "test work", [] { throw 1; }, [] (const char*) { throw std::runtime_error ("again"); })
        .join();
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "[Vantelo] The test work stopped: an unknown error\n[Vantelo] The test work's recovery stopped: again\n");
    setThreadFailureReporter ({});
    ASSERT_EQ (told.size(), 5u);
    EXPECT_EQ (told[0], "The test work stopped: out of memory");

    // A body that ends normally prints nothing and needs no recovery.
    bool recovered = false;
    testing::internal::CaptureStderr();
    startGuardedThread (
        "test work", [] {}, [&] (const char*) { recovered = true; })
        .join();
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE (recovered);
}

TEST (GuardedThreads, WorkersGoOnAfterAJobThatThrew)
{
    testing::internal::CaptureStderr();
    std::promise<void> ran;
    {
        LatestJobWorker worker ("test loader");
        // The next job would replace this one were it still queued: wait until it has begun.
        std::promise<void> begun;
        worker.submit ([&begun] {
            begun.set_value();
            throw std::bad_alloc();
        });
        ASSERT_EQ (begun.get_future().wait_for (std::chrono::seconds (15)), std::future_status::ready);
        worker.submit ([&] { ran.set_value(); });
        EXPECT_EQ (ran.get_future().wait_for (std::chrono::seconds (5)), std::future_status::ready);
    }
    std::atomic<int> done { 0 };
    {
        WorkerThreads workers { "test work" };
        workers.start ([] { throw std::bad_alloc(); });
        workers.start ([&] { ++done; });
    }
    EXPECT_EQ (done.load(), 1);
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "[Vantelo] The test loader stopped: out of memory\n[Vantelo] The test work stopped: out of memory\n");
}

TEST (GuardedThreadsWithoutRoom, AThreadThatCannotStartIsReportedAndItsWorkDoneHereOrGivenUp)
{
    // A real limit: the address space left cannot hold a new thread's stack.
    ScratchEnvironment env ("no-thread");
    const auto settingsFile = env.root / "settings.json";
    std::vector<std::string> told;
    setThreadFailureReporter ([&] (const std::string& text) { told.push_back (text); });
    std::thread::id recoveredOn;
    std::string recoveryReason;
    bool started = true, jobRan = false, written = false;
    uint64_t workerId = 1;
    testing::internal::CaptureStderr();
    {
        LatestJobWorker loader ("test loader");
        SerialFileWriter writer;
        FreshThreadStacks fresh;
        AddressSpaceLimit limit (4u << 20);
        std::thread t = startGuardedThread (
            "test work",
            [] {},
            [&] (const char* reason) {
                recoveredOn = std::this_thread::get_id();
                recoveryReason = reason;
            });
        started = t.joinable();
        if (started)
            t.join();
        // Each way of starting a thread learns it: a worker gets no id, the newest-job worker
        // and the file writer do the work on the caller's thread before they return.
        WorkerThreads workers { "test save" };
        workerId = workers.start ([] {});
        loader.submit ([&] { jobRan = true; });
        writer.write (settingsFile, "{}", [&] (bool ok, const std::string&) { written = ok; });
    }
    const std::string err = testing::internal::GetCapturedStderr();
    setThreadFailureReporter ({});

    ASSERT_FALSE (started) << "a thread started within the limit";
    EXPECT_EQ (recoveredOn, std::this_thread::get_id());
    const std::string reason = "the system would not create a thread (Resource temporarily unavailable)";
    EXPECT_EQ (recoveryReason, reason);
    EXPECT_EQ (workerId, 0u);
    EXPECT_TRUE (jobRan);
    EXPECT_TRUE (written);
    EXPECT_TRUE (std::filesystem::exists (settingsFile));
    EXPECT_EQ (err,
               "[Vantelo] The test work could not be started: " + reason + "\n[Vantelo] The test save could not be started: "
                   + reason + "\n[Vantelo] The test loader could not be started: " + reason
                   + "\n[Vantelo] The settings writer could not be started: " + reason + "\n");
    ASSERT_EQ (told.size(), 4u);
    EXPECT_EQ (told[0], "The test work could not be started: " + reason);
}

// The update check against a real local HTTPS server with a certificate of its own.

#include "store/app_settings.h"
#include "support/config_scratch.h"
#include "support/stub_commands.h"
#include "support/update_server.h"
#include "support/wait_until.h"
#include "threads/ui_poster.h"
#include "desktop/child_process.h"
#include "desktop/update_checker.h"
#include "support/scoped_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace fs = std::filesystem;
using Status = UpdateChecker::Status;

namespace
{
class UpdateServerTest : public ::testing::Test
{
protected:
    void SetUp() override { UpdateServer::shared().use ("newer"); }

    // Whatever server a test points the check at, the next test finds the address as it was.
    const ScopedEnv baseUrl { "VANTELO_UPDATE_BASE_URL", nullptr };
    const ScopedEnv certificates { "VANTELO_UPDATE_CA_FILE", nullptr };

    static UpdateChecker::Outcome check (const std::string& route)
    {
        UpdateServer::shared().use (route);
        return UpdateChecker::fetchAndParse();
    }
};

/** A stand-in UI thread: posted tasks wait in a queue until the test runs them. */
struct TaskQueue
{
    std::mutex m;
    std::condition_variable cv;
    std::deque<vantelo::UiPoster::Task> tasks;

    TaskQueue()
    {
        vantelo::UiPoster::install ([this] (vantelo::UiPoster::Task t) {
            std::lock_guard<std::mutex> lock (m);
            tasks.push_back (std::move (t));
            cv.notify_all();
        });
    }
    ~TaskQueue() { vantelo::UiPoster::install ({}); }

    bool runOne (std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock (m);
        if (! cv.wait_for (lock, limit, [this] { return ! tasks.empty(); }))
            return false;
        auto t = std::move (tasks.front());
        tasks.pop_front();
        lock.unlock();
        t();
        return true;
    }
};
} // namespace

TEST_F (UpdateServerTest, ManifestOutcomesNameTheirCause)
{
    struct Case
    {
        const char* route;
        Status status;
        std::string cause; // of a failure, said on standard error and given to the toast
    };
    const Case cases[] = {
        { "newer", Status::UpdateAvailable, "" },
        { "same", Status::UpToDate, "" },
        { "older", Status::UpToDate, "" },
        { "exact", Status::UpdateAvailable, "" },
        { "tohttps", Status::UpdateAvailable, "" },
        { "zeros", Status::UpdateAvailable, "" },
        { "html404", Status::Failed, "HTTP 404" },
        { "error", Status::Failed, "HTTP 500" },
        { "empty", Status::Failed, "an empty manifest" },
        { "toobig", Status::Failed, "a manifest over 65536 bytes" },
        { "nested", Status::Failed, "a manifest over 65536 bytes" },
        { "tohttp", Status::Failed, "a redirect to http refused" },
        { "garbage", Status::Failed, "a reply from the update server that is not HTTP" },
        { "bigheaders", Status::Failed, "a reply from the update server whose headers are too large" },
        { "loop", Status::Failed, "too many redirects" },
        { "nodownload", Status::Failed, "a manifest without a Linux download" },
        { "emptyurl", Status::Failed, "a manifest without a Linux download" },
        { "fileurl", Status::Failed, "a download address that is not a plain https address" },
        { "ctrlurl", Status::Failed, "a download address that is not a plain https address" },
        { "numeric", Status::Failed, "version \"2\" not understood" },
        { "digits23", Status::Failed, "version \"1111111111111111\u2026\" not understood" },
        { "digits5000", Status::Failed, "version \"9999999999999999\u2026\" not understood" },
        // Controls and line breaks from the server never reach a message.
        { "bidiversion", Status::Failed, "version \"99.0???gnp.exe??\u2026\" not understood" },
        { "longversion", Status::Failed, "version \"2.0.0.0.0.0.0.0.\u2026\" not understood" },
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        const auto outcome = check (c.route);
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (outcome.status, c.status) << c.route;
        EXPECT_EQ (outcome.info.has_value(), c.status == Status::UpdateAvailable) << c.route;
        EXPECT_EQ (outcome.cause, c.cause) << c.route;
        EXPECT_EQ (err, c.cause.empty() ? "" : "[Vantelo] Update check failed: " + c.cause + "\n") << c.route;
    }
    // A page that is not JSON says where the parser stopped, once.
    testing::internal::CaptureStderr();
    EXPECT_EQ (check ("html").cause, "a manifest that is not JSON");
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ (err.rfind ("[Vantelo] Update check parse failed: ", 0), 0u) << err;
    EXPECT_EQ (std::count (err.begin(), err.end(), '\n'), 1) << err;

    EXPECT_EQ (check ("newer").info, (UpdateChecker::UpdateInfo { "1.15.0", "https://dl.example/v.tar.gz" }));
    // Offered as it is compared: "01.015.000" is version 1.15.0.
    EXPECT_EQ (check ("zeros").info, (UpdateChecker::UpdateInfo { "1.15.0", "https://dl.example/v.tar.gz" }));
}

TEST_F (UpdateServerTest, ServersThatFailToAnswerNameTheirCause)
{
    const std::string ours = UpdateServer::shared().certificate.string();
    const auto causeAt = [] (const std::string& base, const std::string& ca) {
        const ScopedEnv address ("VANTELO_UPDATE_BASE_URL", base.c_str());
        const ScopedEnv trusted ("VANTELO_UPDATE_CA_FILE", ca.c_str());
        testing::internal::CaptureStderr();
        const auto outcome = UpdateChecker::fetchAndParse();
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "[Vantelo] Update check failed: " + outcome.cause + "\n");
        EXPECT_EQ (outcome.status, Status::Failed) << base;
        return outcome.cause;
    };
    EXPECT_EQ (causeAt (UpdateServer::shared().base ("newer"), "/etc/ssl/certs/ca-certificates.crt"),
               "the update server's certificate not trusted");
    EXPECT_EQ (causeAt ("https://127.0.0.1:9", ours), "no connection to the update server");
    // An address that is not https is refused as such, not as a redirect.
    EXPECT_EQ (causeAt ("http://127.0.0.1:9", ours), "an update address over http refused (only https is used)");

    // Each waits out the five seconds: one server never answers, the other sends a byte
    // every two seconds.
    SilentServer silent;
    EXPECT_EQ (causeAt (silent.origin, ours), "no reply within 5 s");
    EXPECT_EQ (causeAt (UpdateServer::shared().base ("trickle"), ours), "no full reply within 5 s");
}

// A reply whose status is not 200 is never a manifest: its status is the cause whatever
// its page holds, small or far over a manifest's limit, sent at once or slowly.
TEST_F (UpdateServerTest, AnErrorStatusIsTheCauseWhateverItsPage)
{
    for (const int status : { 203, 206, 301, 400, 403, 404, 410, 429, 500, 503 })
        for (const int bytes : { 0, 17, 65535, 65536, 65537, 204800, 2 << 20 })
        {
            const std::string route = "status/" + std::to_string (status) + "/" + std::to_string (bytes) + "/at-once";
            EXPECT_EQ (check (route).cause, "HTTP " + std::to_string (status)) << route;
        }
    // Waited for, a page that comes a byte every two seconds ends the check by its own
    // time-out, and a timer never ends early: a check that ends before that time did not
    // wait, however slow the machine (no earlier bound would say more about the check).
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ (check ("status/404/204800/trickle").cause, "HTTP 404");
    EXPECT_LT (std::chrono::steady_clock::now() - started, kUpdateCheckWait) << "the page was waited for";
}

TEST_F (UpdateServerTest, ChecksReachTheUiThroughThePoster)
{
    TaskQueue ui;
    ScratchConfig scratch ("update");
    AppSettings settings;
    UpdateChecker checker (settings);
    std::vector<Status> seen;
    checker.checkAsync ([&] (const UpdateChecker::Outcome& o) { seen.push_back (o.status); });
    checker.checkAsync ([&] (const UpdateChecker::Outcome& o) { seen.push_back (o.status); });
    checker.checkAsync ({}); // an empty callback is ignored, not called
    ASSERT_TRUE (ui.runOne (std::chrono::seconds (10)));
    ASSERT_TRUE (ui.runOne (std::chrono::seconds (10)));
    EXPECT_EQ (seen, (std::vector<Status> { Status::UpdateAvailable, Status::UpdateAvailable }));
    EXPECT_FALSE (ui.runOne (std::chrono::seconds (1)));
}

TEST (UpdateVersions, IsVersionNewer)
{
    for (const char* newer : { "1.14.1", "1.15", "1.15.0.0", "2", "1.14.0.1", "999999.0", "1.14.0.0.0.0.0.0.0.0.0.0.0.0.0.1" })
        EXPECT_TRUE (UpdateChecker::isVersionNewer (newer, "1.14.0")) << newer;
    // Only digits and dots, each part of at most six digits, 32 characters in all.
    for (const char* notNewer : { "1.14.0",
                                  "1.14",
                                  "1.14.0.0",
                                  "1.9.9",
                                  "1.13.99",
                                  "1.14.0-rc1",
                                  "1.15-beta",
                                  "v2.0",
                                  "1.4294967296",
                                  "1.1000000",
                                  "",
                                  "1..14",
                                  ".2",
                                  "2.",
                                  " 2",
                                  "2\n",
                                  "+2",
                                  "99.0\u202egnp",
                                  "\u0662.0",
                                  "2.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0" })
        EXPECT_FALSE (UpdateChecker::isVersionNewer (notNewer, "1.14.0")) << notNewer;
}

TEST (UpdateDismissal, RemembersTheDismissedVersion)
{
    ScratchConfig scratch ("update");
    AppSettings settings;
    UpdateChecker checker (settings);
    EXPECT_FALSE (checker.isDismissed (""));
    checker.dismiss ("1.15.0");
    EXPECT_TRUE (checker.isDismissed ("1.15.0"));
    EXPECT_FALSE (checker.isDismissed ("1.15.1"));
    AppSettings reloaded;
    reloaded.load();
    EXPECT_EQ (reloaded.dismissedUpdateVersion, "1.15.0");
}

TEST_F (UpdateServerTest, StoppingAbandonsChecksInFlightAndPostsNothing)
{
    using namespace std::chrono;
    TaskQueue ui;
    ScratchConfig scratch ("update");
    AppSettings settings;
    SilentServer silent;
    silent.use();
    int outcomes = 0;
    const auto count = [&] (const UpdateChecker::Outcome&) { ++outcomes; };
    const auto started = steady_clock::now();
    {
        UpdateChecker checker (settings);
        checker.checkAfterDelay (count);
        checker.checkAsync (count);
        ASSERT_TRUE (silent.waitForConnection());
    } // the destructor stops both: one mid-transfer, one in its delay
    // The delay and the transfer's time-out each end 5 s after they began, never earlier: a
    // destructor that waited either out cannot return sooner, however slow the machine.
    EXPECT_LT (steady_clock::now() - started, kUpdateCheckWait);
    EXPECT_FALSE (ui.runOne (seconds (1)));
    EXPECT_EQ (outcomes, 0);

    // A stopped checker starts nothing, even where a check would answer at once.
    UpdateServer::shared().use ("newer");
    UpdateChecker checker (settings);
    checker.stop();
    checker.checkAsync (count);
    EXPECT_FALSE (ui.runOne (seconds (1)));
    EXPECT_EQ (outcomes, 0);
}

TEST_F (UpdateServerTest, FinishedChecksLeaveNothingToStop)
{
    TaskQueue ui;
    ScratchConfig scratch ("update");
    AppSettings settings;
    UpdateChecker checker (settings);
    std::vector<Status> seen;
    for (int i = 0; i < 3; ++i)
    {
        checker.checkAsync ([&] (const UpdateChecker::Outcome& o) { seen.push_back (o.status); });
        ASSERT_TRUE (ui.runOne (std::chrono::seconds (10)));
    }
    checker.stop();
    EXPECT_EQ (seen, std::vector<Status> (3, Status::UpdateAvailable));
}

TEST (UpdateOpenUrl, AddressReachesTheOpenerAsOneArgument)
{
    StubCommands stubs;
    stubs.install ("xdg-open");
    const std::string url = "https://x/\"$(touch pwned)\"`id`\\ '; rm -rf ~";
    UpdateChecker::openURL (url);
    ASSERT_TRUE (stubs.waitForRun ("xdg-open"));
    EXPECT_EQ (stubs.args ("xdg-open"), std::vector<std::string> { url });
    EXPECT_FALSE (fs::exists ("pwned"));
    // The opener may still be ending after it has read its arguments: a child of ours left
    // running would be counted by whichever test starts a program next.
    EXPECT_TRUE (waitUntil ([] { return vantelo::reapFinishedChildren() == 0; }));
}

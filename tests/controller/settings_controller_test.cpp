// The settings concern on a real controller and offscreen window: the export settings and
// their file, the update check against local servers, the links through a stand-in
// opener, and the module self-test with the real engine.

#include "controller/app_controller.h"
#include "controller/settings_controller.h"
#include "controller_test_app.h"
#include "desktop/child_process.h"
#include "main_window.h"
#include "store/app_settings.h"
#include "support/stub_commands.h"
#include "support/update_server.h"
#include "controller/ui_thread_poster.h"
#include "vantelo_engine.h"
#include "support/scoped_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

using namespace vantelo;
using vantelo::AppController;
using vantelo::SettingsController;
using vantelo::ui::MainWindow;
using Status = UpdateChecker::Status;
namespace fs = std::filesystem;

namespace
{

std::string readFile (const fs::path& p)
{
    std::ifstream in (p, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

class SettingsConcern : public ::testing::Test
{
protected:
    // No check of this program may reach the real host: port 9 of this machine refuses.
    // A test that points it at a server of its own leaves the address as it found it.
    const ScopedEnv baseUrl { "VANTELO_UPDATE_BASE_URL", "https://127.0.0.1:9" };
    const ScopedEnv certificates { "VANTELO_UPDATE_CA_FILE", nullptr };

    void TearDown() override { controller.reset(); }

    /** Builds the window and the controller; the concern's handlers are installed. */
    SettingsController& start()
    {
        controller.reset();
        window = MainWindow::create();
        controller = std::make_unique<AppController> (window);
        auto& concern = controller->settingsController();
        concern.loadSettings();
        concern.connect();
        concern.initVersionInfo();
        return concern;
    }

    fs::path settingsFile() const { return env.config() / "vantelo" / "app-settings.json"; }
    void writeSettings (const std::string& text) const
    {
        fs::create_directories (settingsFile().parent_path());
        std::ofstream (settingsFile(), std::ios::binary) << text;
    }

    bool appMade = (controllerTestApp(), true);
    ScratchEnvironment env { "settings" };
    vantelo::ui::UiThreadPoster poster;
    std::shared_ptr<MainWindow> window;
    std::unique_ptr<AppController> controller;
};
} // namespace

TEST_F (SettingsConcern, StartUpShowsTheStoredExportSettings)
{
    struct Case
    {
        const char* file; // null: no settings file
        const char* format;
        int depth;
    };
    for (const Case c : { Case { nullptr, "wav", 24 },
                          Case { R"({"exportFormat":"FLAC"})", "wav", 24 },
                          Case { R"({"exportBitDepth":32})", "wav", 24 },
                          Case { R"({"exportFormat":"aiff","exportBitDepth":16})", "aiff", 16 } })
    {
        controller.reset(); // its settings must not be written back
        fs::remove_all (env.config() / "vantelo");
        if (c.file != nullptr)
            writeSettings (c.file);
        start();
        EXPECT_EQ (window->get_export_format().toStdString(), c.format) << (c.file ? c.file : "no file");
        EXPECT_EQ (window->get_export_bitdepth(), c.depth) << (c.file ? c.file : "no file");
        EXPECT_EQ (fs::exists (settingsFile()), c.file != nullptr) << "loading writes nothing";
    }
}

TEST_F (SettingsConcern, VersionAndDeveloperBuild)
{
    start();
    EXPECT_EQ (window->get_app_version(), "1.14.0");
    EXPECT_FALSE (window->get_is_dev_build());
    // Built on its own: the developer flag is the concern's, whatever the controller has.
    vantelo::SharedState state (*window);
    VanteloEngine* noEngine = nullptr;
    std::mutex engineLock;
    SettingsController developer (
        *window, state, {}, vantelo::WorkerPoster(), vantelo::EngineAccess (noEngine, engineLock), {}, true);
    developer.initVersionInfo();
    EXPECT_TRUE (window->get_is_dev_build());
}

TEST_F (SettingsConcern, CycleAndToggleFollowTheFile)
{
    auto& concern = start();
    for (const char* expected : { "flac", "ogg", "aiff", "wav" })
    {
        window->invoke_export_format_cycle();
        EXPECT_EQ (window->get_export_format().toStdString(), expected);
        concern.settings().flushBackgroundWrites();
        const auto text = readFile (settingsFile());
        EXPECT_NE (text.find (std::string ("\"exportFormat\": \"") + expected + "\""), std::string::npos) << text;
        EXPECT_NE (text.find ("\"exportBitDepth\": 24"), std::string::npos) << text;
    }
    for (const int expected : { 16, 24 })
    {
        window->invoke_export_bitdepth_toggle();
        EXPECT_EQ (window->get_export_bitdepth(), expected);
        concern.settings().flushBackgroundWrites();
        EXPECT_NE (readFile (settingsFile()).find ("\"exportBitDepth\": " + std::to_string (expected)), std::string::npos);
    }
    // A restart shows what the clicks stored.
    window->invoke_export_format_cycle();
    window->invoke_export_bitdepth_toggle();
    start();
    EXPECT_EQ (window->get_export_format(), "flac");
    EXPECT_EQ (window->get_export_bitdepth(), 16);
}

TEST_F (SettingsConcern, AFailedWriteIsReportedOnceAndTheValueStays)
{
    auto& concern = start();
    fs::remove_all (env.config() / "vantelo");
    std::ofstream (env.config() / "vantelo") << "a file where the folder was";
    testing::internal::CaptureStderr();
    window->invoke_export_format_cycle();
    window->invoke_export_bitdepth_toggle();
    concern.settings().flushBackgroundWrites();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = std::string ("[Vantelo] Failed to save app settings: ") + std::strerror (ENOTDIR) + "\n";
    EXPECT_EQ (err, line + line);
    EXPECT_EQ (window->get_export_format(), "flac");
    EXPECT_EQ (window->get_export_bitdepth(), 16);
    // The window says so too, not only the terminal (the writer's report comes through the loop).
    EXPECT_TRUE (processEventsUntil ([this] { return window->get_toast_visible(); }));
    EXPECT_EQ (window->get_toast_message(), QString ("Couldn't save your settings: ") + std::strerror (ENOTDIR));
}

TEST_F (SettingsConcern, ARememberedFolderThatCannotBeSavedIsReported)
{
    auto& concern = start();
    fs::remove_all (env.config() / "vantelo");
    std::ofstream (env.config() / "vantelo") << "a file where the folder was";
    const std::string line = std::string ("[Vantelo] Failed to save app settings: ") + std::strerror (ENOTDIR) + "\n";
    int shown = 0;
    for (auto field : { &AppSettings::lastExportDir, &AppSettings::lastInputDir, &AppSettings::dismissedUpdateVersion })
    {
        window->set_toast_visible (false);
        testing::internal::CaptureStderr();
        concern.remember (field, "/music/ü");
        concern.remember (field, "/music/ü"); // unchanged: nothing written, nothing said
        concern.remember (field, ""); // empty: not kept
        concern.settings().flushBackgroundWrites();
        EXPECT_EQ (testing::internal::GetCapturedStderr(), line);
        EXPECT_EQ (concern.settings().*field, "/music/ü");
        ASSERT_TRUE (deliverPostedCalls());
        shown += window->get_toast_visible() ? 1 : 0;
        EXPECT_EQ (window->get_toast_message(), QString ("Couldn't save your settings: ") + std::strerror (ENOTDIR));
    }
    EXPECT_EQ (shown, 1) << "one cause, told once in the window";
}

// A failure that comes back with every save (each file opened remembers its folder) is told
// once in the window, and again once a save has worked or the cause is another; standard
// error has each.
TEST_F (SettingsConcern, ASaveFailureThatRepeatsIsToldOnceUntilItsCauseChanges)
{
    auto& concern = start();
    const fs::path folder = env.config() / "vantelo";
    const auto blockFolder = [&folder] {
        fs::remove_all (folder);
        std::ofstream (folder) << "a file where the folder was";
    };
    const auto freeFolder = [&folder] {
        fs::remove (folder);
        fs::create_directories (folder);
    };
    // Each step: whether the folder can be written, then the toasts the window shows for three
    // folders opened one after the other.
    const struct
    {
        bool writable;
        int toasts;
    } steps[] = { { false, 1 }, { false, 0 }, { true, 0 }, { false, 1 } };
    int opened = 0;
    for (const auto& step : steps)
    {
        step.writable ? freeFolder() : blockFolder();
        int toasts = 0;
        testing::internal::CaptureStderr();
        for (int open = 0; open < 3; ++open)
        {
            window->set_toast_visible (false);
            concern.remember (&AppSettings::lastInputDir, "/music/take " + std::to_string (++opened));
            concern.settings().flushBackgroundWrites();
            ASSERT_TRUE (deliverPostedCalls());
            toasts += window->get_toast_visible() ? 1 : 0;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        size_t lines = 0;
        for (size_t at = err.find ("[Vantelo] Failed to save app settings"); at != std::string::npos;
             at = err.find ("[Vantelo] Failed to save app settings", at + 1))
            ++lines;
        EXPECT_EQ (toasts, step.toasts) << "after " << opened << " opened";
        EXPECT_EQ (lines, step.writable ? 0u : 3u) << err;
    }
}

// Settings that could not be kept are not taken as kept: the same folder remembered again
// after the failure was shown is written again (and a failure shown again), and once the
// file can be written it holds it.
TEST_F (SettingsConcern, ARememberedFolderIsSavedAgainUntilItIsKept)
{
    auto& concern = start();
    fs::remove_all (env.config() / "vantelo");
    std::ofstream (env.config() / "vantelo") << "a file where the folder was";
    testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        window->set_toast_visible (false);
        concern.remember (&AppSettings::lastExportDir, "/music/field");
        concern.settings().flushBackgroundWrites();
        ASSERT_TRUE (deliverPostedCalls());
        // The same cause is told once.
        EXPECT_EQ (window->get_toast_visible(), attempt == 0) << attempt;
    }
    const std::string line = std::string ("[Vantelo] Failed to save app settings: ") + std::strerror (ENOTDIR) + "\n";
    EXPECT_EQ (testing::internal::GetCapturedStderr(), line + line);
    fs::remove (env.config() / "vantelo");
    fs::create_directories (settingsFile().parent_path());
    concern.remember (&AppSettings::lastExportDir, "/music/field");
    concern.settings().flushBackgroundWrites();
    EXPECT_NE (readFile (settingsFile()).find ("/music/field"), std::string::npos);
}

TEST_F (SettingsConcern, ManualChecksTellUpToDateFromCouldNotCheck)
{
    struct Case
    {
        const char* route;
        bool dismissed;
        bool banner;
        const char* toast; // null: no toast
        int toastType;
    };
    for (const Case c : { Case { "newer", false, true, nullptr, 0 },
                          Case { "newer", true, true, nullptr, 0 },
                          Case { "zeros", false, true, nullptr, 0 }, // "01.015.000" is shown as 1.15.0
                          Case { "same", false, false, "You're up to date", 0 },
                          Case { "error", false, false, "Couldn't check for updates: HTTP 500", 3 },
                          Case { "html", false, false, "Couldn't check for updates: a manifest that is not JSON", 3 } })
    {
        controller.reset();
        fs::remove_all (env.config() / "vantelo");
        if (c.dismissed)
            writeSettings (R"({"dismissedUpdateVersion":"1.15.0"})");
        start();
        UpdateServer::shared().use (c.route);
        testing::internal::CaptureStderr(); // the HTML page prints its parse line
        window->invoke_check_for_updates_clicked();
        EXPECT_TRUE (window->get_checking_for_updates()) << c.route;
        EXPECT_TRUE (processEventsUntil ([&] { return ! window->get_checking_for_updates(); })) << c.route;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ (window->get_update_available(), c.banner) << c.route;
        if (c.banner)
        {
            EXPECT_EQ (window->get_update_version(), "1.15.0");
            EXPECT_EQ (window->get_update_download_url(), "https://dl.example/v.tar.gz");
        }
        EXPECT_EQ (window->get_toast_visible(), c.toast != nullptr) << c.route;
        if (c.toast != nullptr)
        {
            EXPECT_EQ (window->get_toast_message().toStdString(), c.toast) << c.route;
            EXPECT_EQ (window->get_toast_type(), c.toastType) << c.route;
        }
    }
}

TEST_F (SettingsConcern, AutomaticOutcomesAreSilentAndSkipADismissedVersion)
{
    writeSettings (R"({"dismissedUpdateVersion":"1.15.0"})");
    auto& concern = start();
    const UpdateChecker::Outcome dismissed { Status::UpdateAvailable, UpdateChecker::UpdateInfo { "1.15.0", "https://a/b" }, {} };
    const UpdateChecker::Outcome fresh { Status::UpdateAvailable, UpdateChecker::UpdateInfo { "1.16.0", "https://a/c" }, {} };
    for (const auto& quiet :
         { dismissed, UpdateChecker::Outcome { Status::UpToDate, {}, {} }, UpdateChecker::Outcome { Status::Failed, {}, {} } })
    {
        concern.onUpdateResult (quiet, false);
        EXPECT_FALSE (window->get_update_available());
        EXPECT_FALSE (window->get_toast_visible());
    }
    concern.onUpdateResult (fresh, false);
    EXPECT_TRUE (window->get_update_available());
    EXPECT_EQ (window->get_update_version(), "1.16.0");
}

TEST_F (SettingsConcern, OnlyTheLastManualOutcomeEndsTheCheckingState)
{
    auto& concern = start();
    SilentServer silent;
    silent.use();
    window->invoke_check_for_updates_clicked();
    window->invoke_check_for_updates_clicked();
    ASSERT_TRUE (silent.waitForConnection());
    // The automatic check's outcome lands meanwhile: the row keeps checking.
    concern.onUpdateResult ({ Status::UpToDate, {}, {} }, false);
    EXPECT_TRUE (window->get_checking_for_updates());
    concern.onUpdateResult ({ Status::UpToDate, {}, {} }, true);
    EXPECT_TRUE (window->get_checking_for_updates());
    concern.onUpdateResult ({ Status::UpToDate, {}, {} }, true);
    EXPECT_FALSE (window->get_checking_for_updates());
}

TEST_F (SettingsConcern, ShuttingDownAbandonsAWaitingCheck)
{
    using namespace std::chrono;
    start();
    SilentServer silent;
    silent.use();
    const auto started = steady_clock::now();
    window->invoke_check_for_updates_clicked();
    ASSERT_TRUE (silent.waitForConnection());
    controller.reset();
    // The transfer's time-out ends it 5 s after it began, never earlier: a shutdown that
    // waited it out cannot end sooner, however slow the machine.
    EXPECT_LT (steady_clock::now() - started, kUpdateCheckWait);
    // A fixed time on purpose: nothing may show up within it.
    processEventsFor (300);
    EXPECT_FALSE (window->get_toast_visible());
    EXPECT_TRUE (window->get_checking_for_updates()) << "no outcome ran after the shutdown";
}

TEST_F (SettingsConcern, LinksReachTheOpenerAsItsOneArgument)
{
    start();
    StubCommands stubs;
    const std::string gate = (stubs.root / "gate").string(), ended = (stubs.root / "ended").string();
    // The stand-in opener holds on until the test opens its gate (at most 3 s).
    stubs.install ("xdg-open",
                   {},
                   "i=0; while [ ! -f '" + gate + "' ] && [ $i -lt 300 ]; do /bin/sleep 0.01; i=$((i+1)); done; : > '" + ended
                       + "'");

    struct Case
    {
        const char* key;
        const char* address;
    };
    int run = 0;
    for (const Case c : { Case { "website", "https://www.vantelo.app" },
                          Case { "Website", nullptr },
                          Case { "", nullptr },
                          Case { "privacy", "https://www.vantelo.app/privacy" },
                          Case { "terms", "https://www.vantelo.app/terms" },
                          Case { "mailto", nullptr },
                          Case { "support", "mailto:support@vantelo.app" } })
    {
        window->invoke_open_url (c.key);
        if (c.address == nullptr)
            continue;
        EXPECT_FALSE (fs::exists (ended)) << "the handler returned before the opener ended";
        ASSERT_TRUE (stubs.waitForRun ("xdg-open", run)) << c.key;
        EXPECT_EQ (stubs.args ("xdg-open", run), std::vector<std::string> { c.address }) << c.key;
        ++run;
    }
    std::ofstream { gate };
    EXPECT_TRUE (processEventsUntil ([] { return vantelo::reapFinishedChildren() == 0; }));
    EXPECT_FALSE (stubs.ran ("xdg-open", run)) << "an unknown key started the opener";

    // The banner's download button opens the offered address, when there is one.
    window->invoke_update_download_clicked();
    window->set_update_download_url ("https://dl.example/v 2.tar.gz");
    window->invoke_update_download_clicked();
    ASSERT_TRUE (stubs.waitForRun ("xdg-open", run));
    EXPECT_EQ (stubs.args ("xdg-open", run), std::vector<std::string> { "https://dl.example/v 2.tar.gz" });
    EXPECT_FALSE (stubs.ran ("xdg-open", run + 1));
    EXPECT_TRUE (processEventsUntil ([] { return vantelo::reapFinishedChildren() == 0; }));
}

TEST_F (SettingsConcern, DismissRemembersTheVersionAndHidesTheBanner)
{
    auto& concern = start();
    window->set_update_version ("1.15.0");
    window->set_update_available (true);
    window->invoke_update_dismiss_clicked();
    EXPECT_FALSE (window->get_update_available());
    concern.settings().flushBackgroundWrites(); // written on the settings' writer thread
    EXPECT_NE (readFile (settingsFile()).find ("\"dismissedUpdateVersion\": \"1.15.0\""), std::string::npos);
}

TEST_F (SettingsConcern, SelfTestNeedsAnIdleEngineWithInput)
{
    auto& concern = start();
    int runs = 0;
    concern.setSelfTestForTesting ([&] (VanteloEngine*) { return ++runs, -2; });
    struct Case
    {
        bool input, loading, generating;
    };
    for (const Case c :
         { Case { false, false, false }, Case { true, true, false }, Case { true, false, true }, Case { false, true, true } })
    {
        window->set_has_input_file (c.input);
        window->set_is_loading_input (c.loading);
        window->set_is_generating (c.generating);
        window->invoke_test_modules();
        EXPECT_EQ (window->get_test_result(), "");
        EXPECT_FALSE (concern.selfTestRunning());
    }
    processEventsFor (50); // a fixed time on purpose: no run may start within it
    EXPECT_EQ (runs, 0);
}

TEST_F (SettingsConcern, SelfTestShowsTestingThenTheVerdictAndRunsAlone)
{
    auto& concern = start();
    std::atomic<bool> release { false };
    std::atomic<int> runs { 0 };
    concern.setSelfTestForTesting ([&] (VanteloEngine*) {
        ++runs;
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        return 2;
    });
    window->set_has_input_file (true);
    window->invoke_test_modules();
    EXPECT_EQ (window->get_test_result(), "Testing...");
    ASSERT_TRUE (processEventsUntil ([&] { return runs == 1; }));
    EXPECT_TRUE (concern.selfTestRunning());
    // Loads and generations ask this before they start, and are told to wait.
    EXPECT_TRUE (concern.refuseWhileSelfTestRuns());
    EXPECT_EQ (window->get_toast_message(), "Please wait for the module test to finish.");
    EXPECT_EQ (window->get_toast_type(), 3);
    EXPECT_TRUE (window->get_toast_visible());
    // A second click while it runs starts nothing and leaves the text.
    window->invoke_test_modules();
    processEventsFor (50); // a fixed time on purpose: no second run may start within it
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (window->get_test_result(), "Testing...");
    release = true;
    ASSERT_TRUE (processEventsUntil ([&] { return window->get_test_result() != "Testing..."; }));
    EXPECT_EQ (window->get_test_result(), "Module test FAILED (2 of 38 modules)");
    EXPECT_FALSE (concern.selfTestRunning());
    window->set_toast_visible (false);
    EXPECT_FALSE (concern.refuseWhileSelfTestRuns());
    EXPECT_FALSE (window->get_toast_visible());
}

// A count of failing modules and a result code read apart, also where their numbers meet.
TEST_F (SettingsConcern, SelfTestVerdictTellsACountFromACode)
{
    auto& concern = start();
    std::atomic<int> code { 0 };
    concern.setSelfTestForTesting ([&] (VanteloEngine*) { return code.load(); });
    window->set_has_input_file (true);
    const std::pair<int, const char*> cases[] = { { 0, "All 38 modules PASSED" },
                                                  { 1, "Module test FAILED (1 of 38 modules)" },
                                                  { 9, "Module test FAILED (9 of 38 modules)" },
                                                  { -1, "Module test FAILED (code -1)" },
                                                  { -9, "Module test FAILED (code -9)" } };
    for (const auto& [result, text] : cases)
    {
        code = result;
        window->invoke_test_modules();
        ASSERT_TRUE (processEventsUntil ([&] { return window->get_test_result() != "Testing..."; })) << result;
        EXPECT_EQ (window->get_test_result(), text);
        ASSERT_TRUE (processEventsUntil ([&] { return ! concern.selfTestRunning(); })) << result;
    }
}

TEST_F (SettingsConcern, SelfTestOfTheRealEnginePasses)
{
    const std::string fixture = (env.tmp() / "tone.wav").string();
    ASSERT_TRUE (
        vantelo::runAndCapture ({ "sox", "-n", "-r", "8000", "-c", "1", "-b", "16", fixture, "synth", "1", "sine", "330" }));
    ASSERT_TRUE (fs::exists (fixture));
    start();
    ASSERT_GE (vantelo_load_audio (controller->engine(), fixture.c_str()), 0);
    window->set_has_input_file (true);
    testing::internal::CaptureStderr(); // the engine's own report
    window->invoke_test_modules();
    EXPECT_EQ (window->get_test_result(), "Testing...");
    const bool done = processEventsUntil ([&] { return window->get_test_result() != "Testing..."; }, 60000);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE (done);
    EXPECT_EQ (window->get_test_result(), "All 38 modules PASSED");
}

TEST_F (SettingsConcern, ShutdownWaitsForARunningSelfTest)
{
    auto& concern = start();
    std::atomic<bool> started { false }, finished { false };
    concern.setSelfTestForTesting ([&] (VanteloEngine* engine) {
        started = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        // The engine is still there: the controller waits for this before destroying it.
        finished = vantelo_get_sample_rate (engine) >= 0;
        return 0;
    });
    window->set_has_input_file (true);
    window->invoke_test_modules();
    ASSERT_TRUE (processEventsUntil ([&] { return started.load(); }));
    controller.reset();
    EXPECT_TRUE (finished);
    processEventsFor (100); // a fixed time on purpose: no verdict may arrive within it
    EXPECT_EQ (window->get_test_result(), "Testing...") << "the verdict is not shown after the shutdown";
}

// The input concern on a real (offscreen) window and engine: loading with its limits,
// trimming, and the preview on SDL's dummy driver. Waits are generous and never measure
// time; they only give the workers and the audio thread room to answer.

#include "controller/app_controller.h"
#include "controller/input_controller.h"
#include "controller_test_app.h"
#include "main_window.h"
#include "store/app_settings.h"
#include "support/sound_files.h"
#include "controller/ui_thread_poster.h"
#include "support/scoped_settings.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

using namespace vantelo;
namespace fs = std::filesystem;
using vantelo::AppController;
using vantelo::SampleRegion;
using vantelo::ui::MainWindow;

namespace
{
std::string tone (const std::string& name, int rate, int channels, const std::string& seconds)
{
    return soundfiles::sox (name,
                            "wav",
                            { "-r", std::to_string (rate), "-c", std::to_string (channels), "-b", "16" },
                            { "synth", seconds, "sine", "440", "vol", "0.5" });
}

class InputConcern : public ::testing::Test
{
protected:
    const ScopedEnv soundDriver { "SDL_AUDIODRIVER", "dummy" };

    void SetUp() override
    {
        controllerTestApp();
        env = std::make_unique<ScratchEnvironment> ("input");
        window = MainWindow::create();
        poster = std::make_unique<vantelo::ui::UiThreadPoster>();
        controller = std::make_unique<AppController> (window);
        controller->initialize();
        input().setOpenDialog ([this] (const std::string& start, const std::atomic<bool>*) {
            dialogStarts.push_back (start);
            return nextChoice;
        });
    }
    void TearDown() override
    {
        controller.reset();
        poster.reset();
        window.reset();
        env.reset();
    }

    vantelo::InputController& input() { return controller->input(); }
    MainWindow& w() { return *window; }

    /** Clicks Open and waits for the dialog's answer, which runs off the UI thread. */
    void openDialog()
    {
        w().invoke_open_file_clicked();
        ASSERT_TRUE (processEventsUntil ([&] { return ! controller->fileDialog().isOpen(); }));
    }

    /** Loads through the dialog and waits for the outcome. */
    void load (const std::string& file)
    {
        nextChoice = file;
        openDialog();
        ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));
    }

    void setSelection (float a, float b)
    {
        w().set_trim_sel_start (a);
        w().set_trim_sel_end (b);
        w().invoke_trim_selection_changed();
    }

    std::unique_ptr<ScratchEnvironment> env;
    std::shared_ptr<MainWindow> window;
    std::unique_ptr<vantelo::ui::UiThreadPoster> poster;
    std::unique_ptr<AppController> controller;
    std::optional<std::string> nextChoice;
    std::vector<std::string> dialogStarts;
};

std::string sparseFile (const fs::path& path, off_t size)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE (fd, 0);
    EXPECT_EQ (ftruncate (fd, size), 0);
    ::close (fd);
    return path.string();
}
} // namespace

TEST_F (InputConcern, LoadsWithinTheLimitsAndRejectsTheRest)
{
    struct Case
    {
        std::string file;
        QString error; // empty: loaded
        std::string cause = {}; // named in the window and on one line of standard error
    };
    const std::string fifo = (env->tmp() / "pipe.wav").string(), loop = (env->tmp() / "loop.wav").string();
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    fs::create_symlink ("loop.wav", loop);
    const std::string headerOnly = (env->tmp() / "header-only.wav").string();
    fs::copy_file (tone ("header-source", 8000, 1, "1.0"), headerOnly);
    fs::resize_file (headerOnly, 30);
    const QString noAccess = "Could not access this file. Check permissions and try again. ";
    const std::vector<Case> cases {
        { (env->tmp() / "missing.wav").string(), noAccess + "(No such file or directory)", "No such file or directory" },
        { env->tmp().string(), noAccess + "(a folder, not a file)", "a folder, not a file" },
        { fifo, noAccess + "(a pipe, not a file)", "a pipe, not a file" },
        { "/dev/zero", noAccess + "(a device, not a file)", "a device, not a file" },
        { loop, noAccess + "(Too many levels of symbolic links)", "Too many levels of symbolic links" },
        { sparseFile (env->tmp() / "empty.wav", 0), "Failed to load audio file: the file is empty", "the file is empty" },
        { headerOnly, "Failed to load audio file: a damaged or unreadable WAV file", "a damaged or unreadable WAV file" },
        { sparseFile (env->tmp() / "exact.wav", 524288000),
          "Failed to load audio file: not an audio file of a known format",
          "not an audio file of a known format" },
        { sparseFile (env->tmp() / "over.wav", 524288001), "File is too large (500 MB). Please use an audio file under 500 MB." },
        { tone ("half-second", 44100, 1, "0.5"), "Audio file is too short (minimum 1 second). Please use a longer file." },
        // Refused at the limit, but named by its whole length.
        { tone ("an-hour", 8000, 1, "3601"), "Audio is too long (60 min). Maximum input length is 30 minutes." },
        { tone ("one-second", 44100, 1, "1.0"), "" },
        { tone ("thirty-minutes", 8000, 1, "1800"), "" },
        { tone ("thirty-minutes-one", 8000, 1, "1801"), "Audio is too long (30 min). Maximum input length is 30 minutes." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ASSERT_FALSE (c.file.empty());
        w().set_error_message ("earlier");
        testing::internal::CaptureStderr();
        load (c.file);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (w().get_error_message(), c.error.isEmpty() ? QString() : c.error);
        // A cause in the window is also one line on the terminal.
        if (! c.cause.empty())
        {
            size_t lines = 0;
            for (size_t at = err.find ("[Vantelo] "); at != std::string::npos; at = err.find ("[Vantelo] ", at + 1))
                lines += err.compare (err.find ('\n', at) - c.cause.size(), c.cause.size(), c.cause) == 0 ? 1 : 0;
            EXPECT_EQ (lines, 1u) << err;
        }
        EXPECT_EQ (w().get_has_input_file(), c.error.isEmpty());
        if (c.error.isEmpty())
        {
            EXPECT_EQ (input().inputPath(), c.file);
            EXPECT_EQ (w().get_input_file_name(), QString::fromStdString (fs::path (c.file).filename().string()));
            EXPECT_EQ (w().get_input_peaks().size(), 80);
            EXPECT_TRUE (processEventsUntil ([&] { return w().get_input_wave_progress() == 1.0f; }));
        }
    }
    // The last refusal came after a success: nothing is loaded, the old peaks stay shown.
    EXPECT_TRUE (input().inputPath().empty());
    EXPECT_EQ (w().get_input_peaks().size(), 80);
    EXPECT_EQ (w().get_input_duration_text(), "30:00");
}

TEST_F (InputConcern, ALaterLoadWinsAndTheFolderIsRemembered)
{
    const auto first = tone ("first", 44100, 2, "3");
    const auto second = tone ("second", 48000, 1, "2");
    nextChoice = first;
    openDialog();
    nextChoice = second;
    openDialog();
    EXPECT_TRUE (w().get_is_loading_input());
    EXPECT_EQ (w().get_input_file_name(), "second.wav");
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));
    processEventsFor (200); // a fixed time on purpose: the first load must not land late within it
    EXPECT_EQ (input().inputPath(), second);
    EXPECT_EQ (w().get_input_file_name(), "second.wav");
    EXPECT_EQ (w().get_input_duration_text(), "0:02");
    EXPECT_EQ (controller->settings().lastInputDir, fs::path (second).parent_path().string());
    openDialog();
    EXPECT_EQ (dialogStarts.back(), fs::path (second).parent_path().string());
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));

    // A cancelled dialog changes nothing.
    nextChoice.reset();
    openDialog();
    EXPECT_FALSE (w().get_is_loading_input());
    EXPECT_EQ (input().inputPath(), second);
}

TEST_F (InputConcern, ALoadWaitsForTheEngineOffTheUiThread)
{
    const auto file = tone ("locked", 44100, 1, "2");
    std::unique_lock<std::mutex> saving (controller->engineLock());
    nextChoice = file;
    openDialog(); // returns although the lock is held
    EXPECT_TRUE (w().get_is_loading_input());
    processEventsFor (300); // a fixed time on purpose: the load may not end within it
    EXPECT_TRUE (w().get_is_loading_input());
    EXPECT_GT (w().get_skeleton_phase(), 0.0f);
    saving.unlock();
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));
    EXPECT_TRUE (w().get_has_input_file());

    // Clearing while a load runs does not stop it: its outcome still arrives.
    saving.lock();
    nextChoice = file;
    openDialog();
    w().invoke_clear_input_clicked();
    EXPECT_FALSE (w().get_has_input_file());
    EXPECT_TRUE (input().inputPath().empty());
    saving.unlock();
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));
    EXPECT_TRUE (w().get_has_input_file());
    EXPECT_EQ (input().inputPath(), file);
}

TEST_F (InputConcern, WhileGeneratingLoadsAndTrimmingWaitAndTheCropStays)
{
    const auto file = tone ("generating", 44100, 1, "4");
    load (file);
    bool generating = true;
    input().setGeneratingProbe ([&] { return generating; });

    nextChoice = tone ("other", 44100, 1, "2");
    openDialog();
    EXPECT_FALSE (w().get_is_loading_input());
    EXPECT_EQ (w().get_toast_message(), "Please wait for the current generation to finish.");
    EXPECT_EQ (w().get_toast_type(), 3);
    EXPECT_TRUE (w().get_toast_visible());
    EXPECT_EQ (input().inputPath(), file);
    w().invoke_trim_toggle_clicked();
    EXPECT_FALSE (w().get_is_trim_editing());

    // The generation reads a crop; clearing the input meanwhile keeps its file.
    std::atomic<bool> cancel { false };
    bool failed = true;
    EXPECT_EQ (input().prepareEngineInput (file, 4.0f, SampleRegion { 1.0, 3.0 }, cancel, failed), (SampleRegion { 1.0, 3.0 }));
    const std::string crop = input().engineInput().cropPath;
    ASSERT_TRUE (fs::exists (crop));
    w().invoke_clear_input_clicked();
    EXPECT_TRUE (fs::exists (crop));
    generating = false;
    load (file);
    EXPECT_FALSE (fs::exists (crop));
}

TEST (DroppedFiles, TheFirstFileOfThisMachineIsTaken)
{
    using Urls = QList<QUrl>;
    struct Case
    {
        Urls urls;
        std::optional<std::string> file;
    };
    const std::vector<Case> cases {
        { { QUrl ("file:///music/a%20b.wav") }, "/music/a b.wav" },
        { { QUrl ("file://localhost/music/take.m4a") }, "/music/take.m4a" },
        { { QUrl ("file:///music/%FF%FE.wav") }, "/music/\xFF\xFE.wav" }, // not UTF-8: the bytes as they are
        { { QUrl ("https://example.org/a.wav"), QUrl ("file:///second.wav"), QUrl ("file:///third.wav") }, "/second.wav" },
        { { QUrl ("file://otherhost/share/a.wav") }, std::nullopt },
        { { QUrl ("file:///music/a.wav%00.m4a") }, std::nullopt }, // would open /music/a.wav
        { { QUrl ("file:///music/%00"), QUrl ("file:///music/b.wav") }, "/music/b.wav" },
        { { QUrl ("https://example.org/a.wav") }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vantelo::firstLocalFile (c.urls), c.file) << (c.urls.isEmpty() ? QString() : c.urls[0].toString()).toStdString();
}

TEST_F (InputConcern, FilesDroppedOnTheWindowLoadLikeChosenOnes)
{
    // Real drag events through the window to its drop area, as a file manager sends them.
    QQuickWindow* dropWindow = w().window();
    ASSERT_NE (dropWindow, nullptr);
    w().show(); // items get their size once the window is shown
    ASSERT_TRUE (processEventsUntil ([&] { return dropWindow->contentItem()->width() > 0; }));
    const QPoint over (dropWindow->width() / 4, dropWindow->height() / 2);
    auto urls = [] (const std::vector<std::string>& files) {
        QList<QUrl> list;
        for (const auto& f : files)
            list << (f.rfind ("https:", 0) == 0 ? QUrl (QString::fromStdString (f))
                                                : QUrl::fromLocalFile (QString::fromStdString (f)));
        return list;
    };
    // Enters, then leaves or drops; true when the window highlighted the drag. A drop it
    // takes is taken as a copy, never as the move the file manager proposed.
    auto drag = [&] (const QList<QUrl>& list, bool drop) {
        QMimeData data;
        data.setUrls (list);
        QDragEnterEvent enter (over, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction (Qt::MoveAction);
        QCoreApplication::sendEvent (dropWindow, &enter);
        const bool taken = w().get_is_drag_hovering();
        if (drop)
        {
            QDropEvent dropped (over, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            dropped.setDropAction (Qt::MoveAction);
            QCoreApplication::sendEvent (dropWindow, &dropped);
            EXPECT_EQ (dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction, taken);
        }
        else
        {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent (dropWindow, &leave);
        }
        EXPECT_FALSE (w().get_is_drag_hovering());
        return taken;
    };

    // Hovering and leaving loads nothing; a web address is not even taken.
    const auto wav = tone ("dropped", 44100, 2, "2");
    EXPECT_TRUE (drag (urls ({ wav }), false));
    EXPECT_FALSE (drag (urls ({ "https://example.org/a.wav" }), true));
    EXPECT_FALSE (w().get_is_loading_input());
    EXPECT_TRUE (w().get_error_message().isEmpty());

    // One file loads; of two, the first does (a voice memo here, which then plays and
    // trims); a folder gets the dialog's own refusal.
    const auto memo = soundfiles::tone ("voice-memo", "m4a", 44100, 1, 2.0, { "-b", "16" }, soundfiles::Encoder::aac);
    ASSERT_FALSE (memo.empty());
    EXPECT_TRUE (drag (urls ({ wav }), true));
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));
    EXPECT_EQ (input().inputPath(), wav);

    EXPECT_TRUE (drag (urls ({ memo, wav }), true));
    EXPECT_TRUE (w().get_is_loading_input());
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));
    EXPECT_EQ (input().inputPath(), memo);
    EXPECT_NEAR (input().inputDuration(), 2.0f, 1024.0f / 44100.0f);
    w().invoke_input_play_clicked();
    EXPECT_TRUE (w().get_is_playing_input());
    EXPECT_TRUE (processEventsUntil ([&] { return w().get_input_playback_progress() > 0.02f; }));
    std::atomic<bool> cancel { false };
    bool failed = true;
    EXPECT_EQ (input().prepareEngineInput (memo, input().inputDuration(), SampleRegion { 0.5, 1.5 }, cancel, failed),
               (SampleRegion { 0.5, 1.5 }));
    EXPECT_FALSE (failed);
    EXPECT_TRUE (fs::exists (input().engineInput().cropPath));

    EXPECT_TRUE (drag (urls ({ env->tmp().string() }), true));
    EXPECT_EQ (w().get_error_message(), "Could not access this file. Check permissions and try again. (a folder, not a file)");
    EXPECT_FALSE (w().get_is_loading_input());

    // While a generation runs, a drop is refused as a chosen file is.
    input().setGeneratingProbe ([] { return true; });
    EXPECT_TRUE (drag (urls ({ wav }), true));
    EXPECT_EQ (w().get_toast_message(), "Please wait for the current generation to finish.");
    EXPECT_FALSE (w().get_is_loading_input());
    EXPECT_EQ (input().inputPath(), memo);
    input().setGeneratingProbe ([] { return false; });

    // An open dialog or panel owns drops as it owns keys: the drag is not taken, and the
    // input behind it stays.
    // A file dialog stays open here until the test answers it.
    std::mutex answerLock;
    std::condition_variable answered;
    std::optional<std::optional<std::string>> answer;
    input().setOpenDialog ([&] (const std::string&, const std::atomic<bool>* stop) -> std::optional<std::string> {
        std::unique_lock<std::mutex> lock (answerLock);
        while (! answer.has_value() && ! (stop != nullptr && stop->load()))
            answered.wait_for (lock, std::chrono::milliseconds (20));
        return answer ? *answer : std::nullopt;
    });
    const auto answerDialog = [&] (std::optional<std::string> chosen) {
        {
            std::lock_guard<std::mutex> lock (answerLock);
            answer = std::move (chosen);
        }
        answered.notify_all();
        ASSERT_TRUE (processEventsUntil ([&] { return ! controller->fileDialog().isOpen(); }));
        answer.reset();
    };
    const std::function<void (bool)> openers[] = {
        [&] (bool open) { w().set_show_settings (open); },
        [&] (bool open) { w().set_show_save_preset_modal (open); },
        [&] (bool open) { w().set_show_delete_confirm (open); },
        [&] (bool open) { w().set_show_seed_modal (open); },
        [&] (bool open) { w().set_showing_catalog (open); },
        [&] (bool open) {
            if (open)
                w().invoke_open_file_clicked();
            else
                answerDialog (std::nullopt); // cancelled
        },
    };
    for (const auto& setOpen : openers)
    {
        setOpen (true);
        EXPECT_FALSE (drag (urls ({ wav }), true));
        EXPECT_FALSE (w().get_is_loading_input());
        EXPECT_EQ (input().inputPath(), memo);
        setOpen (false);
    }

    // The Open dialog's answer is what loads, never a file dropped while it was up.
    w().invoke_open_file_clicked();
    EXPECT_FALSE (drag (urls ({ memo }), true));
    answerDialog (wav);
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));
    EXPECT_EQ (input().inputPath(), wav);

    EXPECT_TRUE (drag (urls ({ memo }), true));
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_loading_input(); }));
    EXPECT_EQ (input().inputPath(), memo);
}

TEST_F (InputConcern, ShowsTheSkeletonAndNamesFilesOnOneLine)
{
    const auto bars = w().get_skeleton_bars();
    ASSERT_EQ (bars.size(), 60);
    EXPECT_EQ (bars[0], 0.0f);
    int tallest = 0;
    for (int i = 1; i < 60; ++i)
        if (bars[i] > bars[tallest])
            tallest = i;
    EXPECT_EQ (tallest, 36);
    EXPECT_NEAR (bars[36], 0.307f, 0.001f);

    // Control characters of a Linux file name show as spaces; the path stays as it is.
    const auto plain = tone ("named", 44100, 1, "1.5");
    const auto odd = (env->tmp() / "two\nlines\x7f.wav").string();
    fs::copy_file (plain, odd);
    load (odd);
    EXPECT_EQ (w().get_input_file_name(), "two lines .wav");
    EXPECT_EQ (input().inputPath(), odd);

    // Clearing leaves no input and a reset trim.
    w().invoke_clear_input_clicked();
    EXPECT_FALSE (w().get_has_input_file());
    EXPECT_TRUE (input().inputPath().empty());
    EXPECT_EQ (w().get_input_file_name(), "");
    EXPECT_EQ (w().get_input_duration_text(), "");
    EXPECT_EQ (w().get_input_elapsed_text(), "0:00");
}

TEST_F (InputConcern, WholeFileLengthReadsAlikeOnTheCardAndInThePanel)
{
    load (tone ("odd", 8000, 1, "6.98"));
    EXPECT_EQ (w().get_input_duration_text(), "0:07");
    w().invoke_trim_toggle_clicked();
    EXPECT_EQ (w().get_trim_range_text(), "0:00 – 0:07");
    EXPECT_EQ (w().get_trim_length_text(), "(0:07)");
    EXPECT_EQ (w().get_input_duration_text(), "0:07");
}

TEST_F (InputConcern, TrimRegionsFollowTheRules)
{
    load (tone ("twenty", 8000, 1, "20"));
    w().invoke_trim_toggle_clicked();
    EXPECT_TRUE (w().get_is_trim_editing());
    EXPECT_TRUE (w().get_trim_is_full());
    EXPECT_FLOAT_EQ (w().get_trim_min_separation(), 0.05f);

    setSelection (0.25f, 0.75f);
    ASSERT_TRUE (input().trimRegion());
    EXPECT_DOUBLE_EQ (input().trimRegion()->start, 5.0);
    EXPECT_DOUBLE_EQ (input().trimRegion()->end, 15.0);
    EXPECT_EQ (w().get_trim_range_text(), "0:05 – 0:15");
    EXPECT_EQ (w().get_trim_length_text(), "(0:10)");
    EXPECT_FALSE (w().get_trim_is_full());
    EXPECT_EQ (w().get_input_duration_text(), "0:10");

    // Whole seconds picked with single-precision handles read the same length on both sides.
    for (const auto& [a, b, length] : { std::tuple { 0.15f, 0.2f, "0:01" }, { 0.3f, 0.35f, "0:01" }, { 0.05f, 0.65f, "0:12" } })
    {
        setSelection (a, b);
        EXPECT_EQ (w().get_trim_length_text(), QString ("(%1)").arg (length)) << a << " " << b;
        EXPECT_EQ (w().get_input_duration_text(), QString (length)) << a << " " << b;
    }
    // Ends between whole seconds: the card's length is the one the panel prints beside
    // the range, never a second apart from it.
    for (const auto& [a, b, range, length] : { std::tuple { 0.17f, 0.519f, "0:03 – 0:10", "0:07" },
                                               { 0.18f, 0.52f, "0:04 – 0:10", "0:06" },
                                               { 0.124f, 0.976f, "0:02 – 0:20", "0:18" } })
    {
        setSelection (a, b);
        EXPECT_EQ (w().get_trim_range_text(), range) << a << " " << b;
        EXPECT_EQ (w().get_trim_length_text(), QString ("(%1)").arg (length)) << a << " " << b;
        EXPECT_EQ (w().get_input_duration_text(), QString (length)) << a << " " << b;
    }
    setSelection (0.25f, 0.75f);

    // Too short a selection keeps the region; reaching both ends is the whole file.
    setSelection (0.5f, 0.52f);
    EXPECT_DOUBLE_EQ (input().trimRegion()->start, 5.0);
    setSelection (0.002f, 0.998f);
    EXPECT_FALSE (input().trimRegion());
    EXPECT_TRUE (w().get_trim_is_full());
    // A selection that is not a number is ignored.
    setSelection (std::nanf (""), 0.5f);
    EXPECT_FALSE (input().trimRegion());

    // Leaving trim drops the region but keeps the handles for the next time.
    setSelection (0.1f, 0.6f);
    w().invoke_trim_toggle_clicked();
    EXPECT_FALSE (input().trimRegion());
    EXPECT_FALSE (w().get_is_trim_editing());
    w().set_trim_sel_start (0.0f);
    w().invoke_trim_toggle_clicked();
    EXPECT_FLOAT_EQ (w().get_trim_sel_start(), 0.1f);
    EXPECT_FLOAT_EQ (w().get_trim_sel_end(), 0.6f);
    ASSERT_TRUE (input().trimRegion());
    EXPECT_NEAR (input().trimRegion()->start, 2.0, 1e-5);

    w().invoke_trim_reset_clicked();
    EXPECT_FALSE (input().trimRegion());
    EXPECT_TRUE (w().get_is_trim_editing());
    EXPECT_FLOAT_EQ (w().get_trim_sel_end(), 1.0f);
    EXPECT_EQ (w().get_trim_range_text(), "0:00 – 0:20");

    // A result's region comes back only on the same input.
    const std::string loaded = input().inputPath();
    input().restoreRegionIfApplicable (loaded + "x", SampleRegion { 5.0, 15.0 });
    EXPECT_FALSE (input().trimRegion());
    w().invoke_trim_toggle_clicked();
    input().restoreRegionIfApplicable (loaded, SampleRegion { 5.0, 15.0 });
    EXPECT_TRUE (w().get_is_trim_editing());
    EXPECT_EQ (input().trimRegion(), (SampleRegion { 5.0, 15.0 }));
    EXPECT_EQ (w().get_toast_message(), "Restored trimmed region 0:05 – 0:15");
    EXPECT_FLOAT_EQ (w().get_trim_sel_start(), 0.25f);
}

TEST_F (InputConcern, TrimEdgesOnALongInput)
{
    load (tone ("hundred", 8000, 1, "100"));
    w().invoke_trim_toggle_clicked();
    setSelection (0.001f, 0.999f);
    ASSERT_TRUE (input().trimRegion());
    EXPECT_NEAR (input().trimRegion()->start, 0.1, 1e-4);
    EXPECT_NEAR (input().trimRegion()->end, 99.9, 1e-4);
    setSelection (0.0004f, 0.9996f);
    EXPECT_FALSE (input().trimRegion());
    EXPECT_FLOAT_EQ (w().get_trim_min_separation(), 0.01f);
}

TEST_F (InputConcern, PreviewPlaysPausesSeeksAndStaysInTheRegion)
{
    load (tone ("preview", 8000, 2, "5"));
    w().invoke_input_play_clicked();
    EXPECT_TRUE (w().get_is_playing_input());
    ASSERT_TRUE (processEventsUntil ([&] { return w().get_input_playback_progress() > 0.02f; }));
    w().invoke_input_play_clicked(); // pause
    EXPECT_FALSE (w().get_is_playing_input());
    // The pause fades out on the audio thread first: wait until the cursor has stood still
    // for 100 ms (within a bound), then it must stay (a fixed time on purpose).
    ASSERT_TRUE (processEventsUntil ([&] {
        const float before = input().previewPlayer().getCursorSeconds();
        processEventsFor (100);
        return input().previewPlayer().getCursorSeconds() == before;
    }));
    const float paused = input().previewPlayer().getCursorSeconds();
    processEventsFor (100);
    EXPECT_EQ (input().previewPlayer().getCursorSeconds(), paused);
    w().invoke_input_play_clicked(); // resume where it paused
    processEventsUntil ([&] { return input().previewPlayer().getCursorSeconds() > paused; });
    EXPECT_GE (input().previewPlayer().getCursorSeconds(), paused);
    EXPECT_TRUE (w().get_is_playing_input());

    // A seek while paused resumes.
    w().invoke_input_play_clicked();
    w().invoke_input_seek (0.5f);
    EXPECT_TRUE (w().get_is_playing_input());
    EXPECT_FLOAT_EQ (w().get_input_playback_progress(), 0.5f);
    EXPECT_EQ (w().get_input_elapsed_text(), "0:02");
    ASSERT_TRUE (processEventsUntil (
        [&] { return input().previewPlayer().isPlaying() && input().previewPlayer().getCursorSeconds() > 2.5f; }));

    // With a region from 40 % to 60 % (2 s to 3 s) a seek beyond it lands just inside its end.
    w().invoke_trim_toggle_clicked();
    setSelection (0.4f, 0.6f);
    w().invoke_input_seek (0.8f);
    EXPECT_NEAR (w().get_input_playback_progress(), 0.599f, 1e-5f);
    EXPECT_EQ (w().get_input_elapsed_text(), "0:00"); // counted from the region's start

    // Played up to the region's end, the preview stops by itself.
    ASSERT_TRUE (processEventsUntil ([&] { return ! w().get_is_playing_input(); }))
        << "the preview never stopped at the region's end";
    EXPECT_EQ (w().get_input_playback_progress(), -1.0f);
    EXPECT_EQ (w().get_input_elapsed_text(), "0:00");

    // From a stopped player, play starts at the region's start.
    w().invoke_input_play_clicked();
    ASSERT_TRUE (processEventsUntil ([&] { return w().get_input_playback_progress() >= 0.4f; }));
    EXPECT_LT (w().get_input_playback_progress(), 0.6f);

    // A region moved away from the playing playhead makes it jump to the new start.
    setSelection (0.0f, 0.3f);
    ASSERT_TRUE (input().trimRegion());
    ASSERT_TRUE (processEventsUntil (
        [&] { return w().get_input_playback_progress() >= 0.0f && w().get_input_playback_progress() < 0.3f; }, 3000));
    EXPECT_TRUE (w().get_is_playing_input());
}

TEST_F (InputConcern, PreviewPositionsAreFractionsOfTheLoadedLength)
{
    // 4 s of tone and 6 s of silence: the engine keeps 4.5 s.
    const auto file = soundfiles::sox ("tail-silent-float",
                                       "wav",
                                       { "-r", "8000", "-c", "1", "-e", "floating-point", "-b", "32" },
                                       { "synth", "4", "sine", "440", "vol", "0.5", "pad", "0", "6" });
    load (file);
    const float kept = input().inputDuration();
    ASSERT_NEAR (kept, 4.5f, 0.05f);
    w().invoke_input_seek (0.5f);
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    ASSERT_TRUE (processEventsUntil (
        [&] { return input().previewPlayer().isPlaying() && input().previewPlayer().getCursorSeconds() > 0.0f; }));
    processEventsFor (100);
    // Play starts at the seek and moves no faster than the clock: a bound by the time that
    // really passed (the fixed time above only lets it play), so a loaded machine cannot fail it.
    const float cursor = input().previewPlayer().getCursorSeconds();
    const float passed = float (sinceSeek.elapsed()) / 1000.0f;
    EXPECT_GE (cursor, 0.5f * kept - 0.05f);
    EXPECT_LE (cursor, 0.5f * kept + passed + 0.1f);
    EXPECT_NEAR (input().previewPlayer().getDurationSeconds(), kept, 0.001f);
    EXPECT_NEAR (w().get_input_playback_progress(), input().previewPlayer().getCursorSeconds() / kept, 0.05f);

    // Play cancels a preview that is still being decoded; clearing tears the player down.
    w().invoke_clear_input_clicked();
    EXPECT_FALSE (input().previewPlayer().isActive());
    EXPECT_FALSE (w().get_is_playing_input());
}

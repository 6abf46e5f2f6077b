// Generation runs, the results list, export, closing and clearing, on the real engine and
// an offscreen window: short sox inputs, 0.5-minute Dreamscape and 1-minute Custom runs,
// a stand-in zenity for the save dialog, scratch folders.

#include "chain_items.h"
#include "controller/app_controller.h"
#include "controller/dreamscape_controller.h"
#include "controller/fitted_file_name.h"
#include "controller/generation_controller.h"
#include "controller/input_controller.h"
#include "controller/playback_controller.h"
#include "controller/results_list.h"
#include "controller_test_app.h"
#include "main_window.h"
#include "ui/find_item.h"
#include "model/controller_utils.h"
#include "model/data_models.h"
#include "model/export_formats.h"
#include "store/app_settings.h"
#include "support/address_space_limit.h"
#include "support/small_disk.h"
#include "support/other_user.h"
#include "support/stub_commands.h"
#include "controller/ui_thread_poster.h"
#include "controller/window_text.h"
#include "vantelo_engine.h"
#include "support/scoped_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFont>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantelo;
using vantelo::ui::MainWindow;

namespace
{
bool waitFor (const std::function<bool()>& done, int ms = 60000)
{
    return processEventsUntil (done, ms);
}

/** The CPU time the process's threads but the calling one have used so far, in
    milliseconds: the work the workers have done, which a busy machine does not lengthen as
    it lengthens the time that passes. */
double workOfOtherThreadsMs()
{
    timespec all {}, own {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &all);
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &own);
    return double (all.tv_sec - own.tv_sec) * 1e3 + double (all.tv_nsec - own.tv_nsec) / 1e6;
}

/** Runs a program with an argument vector (no shell); its standard output. */
std::string output (const std::vector<std::string>& argv)
{
    int fds[2];
    if (pipe (fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (fds[1], 1);
        close (fds[0]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back (const_cast<char*> (a.c_str()));
        args.push_back (nullptr);
        execv (args[0], args.data());
        _exit (127);
    }
    close (fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read (fds[0], buf, sizeof buf)) > 0;)
        out.append (buf, size_t (n));
    close (fds[0]);
    int status = 0;
    waitpid (pid, &status, 0);
    while (! out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

/** A path as the window quotes it inside a message: one left-to-right isolated unit, each
    folder's name an isolated unit of its own inside it. */
std::string unit (const std::string& name)
{
    std::string drawn = "\u2066";
    for (size_t from = 0;;)
    {
        const size_t slash = name.find ('/', from);
        const std::string folder = name.substr (from, slash == std::string::npos ? std::string::npos : slash - from);
        if (! folder.empty())
            drawn += "\u2068" + folder + "\u2069";
        if (slash == std::string::npos)
            break;
        drawn += '/';
        from = slash + 1;
    }
    return drawn + "\u2069";
}

std::string fileBytes (const fs::path& p)
{
    std::ifstream in (p, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

/** Writes at path 8 s of stereo hiss at 48 kHz, the same noise every time, within +-peak:
    as 32-bit float samples (a plain WAV of format 3), which keep a level under what 24 bits
    hold. */
void writeHiss (const std::string& path, float peak, uint16_t channels = 2)
{
    std::vector<float> hiss (static_cast<size_t> (channels * 8 * 48000));
    uint32_t state = 9u;
    for (float& v : hiss)
    {
        state = state * 1664525u + 1013904223u;
        v = peak * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    const auto bytes = static_cast<uint32_t> (hiss.size() * sizeof (float));
    const uint32_t header[] = { 0x46464952u,
                                36 + bytes,
                                0x45564157u,
                                0x20746d66u,
                                16,
                                0x00000003u | uint32_t (channels) << 16,
                                48000,
                                48000 * 4u * channels,
                                0x00200000u | 4u * channels,
                                0x61746164u,
                                bytes };
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (header), sizeof (header));
    out.write (reinterpret_cast<const char*> (hiss.data()), bytes);
}

class Generation : public ::testing::Test
{
protected:
    // Results are played: the dummy driver is there on every machine, a sound card is not.
    const ScopedEnv soundDriver { "SDL_AUDIODRIVER", "dummy" };

    void SetUp() override
    {
        controllerTestApp();
        input = (env.tmp() / "voice.wav").string();
        ASSERT_EQ (
            output (
                { "/usr/bin/sox", "-n", "-r", "48000", "-c", "2", input, "synth", "1.5", "pluck", "220", "sine", "330", "gain", "-6" }),
            "");
        ASSERT_TRUE (fs::exists (input));
        start();
    }
    /** Makes the window and the controller, which takes its output folder from HOME. */
    void start()
    {
        window = MainWindow::create();
        controller = std::make_unique<AppController> (window);
        controller->initialize();
        results().setHistory (&history);
        gen().setRunSources ({
            [this] {
                return GenerationController::RunInput { input, 1.5f, std::vector<float> (80, 0.5f), region, false };
            },
            [this] (const GenerationController::RunInput& in, const std::atomic<bool>& cancel, bool& failed) {
                if (cancel.load())
                    return std::optional<SampleRegion>();
                std::lock_guard<std::mutex> lock (controller->engineLock());
                failed = vantelo_load_audio (controller->engine(), in.path.c_str()) < 0;
                return std::optional<SampleRegion>();
            },
            [this] { return chain; },
        });
        window->set_target_duration (0.5f);
        window->set_pro_duration (1.0f);
    }
    void TearDown() override { stop(); }
    void stop()
    {
        controller.reset();
        window.reset();
    }

    GenerationController& gen() { return controller->generation(); }
    ResultsList& results() { return controller->results(); }
    fs::path outputFolder() const { return env.home() / ".local" / "share" / "vantelo"; }
    /** Runs a Dreamscape (or Custom) generation to its end. */
    void generate (bool custom = false)
    {
        const int before = window->get_result_count();
        custom ? window->invoke_generate_pro_clicked() : window->invoke_generate_clicked();
        ASSERT_TRUE (window->get_is_generating());
        ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
        ASSERT_EQ (window->get_result_count(), before + 1) << window->get_error_message().toStdString();
    }
    /** Asks to export a row and waits for the save dialog's answer, which runs off the UI
        thread. */
    void exportRow (int row)
    {
        gen().onExport (row);
        ASSERT_TRUE (waitFor ([&] { return ! controller->fileDialog().isOpen(); }, 15000));
    }
    /** Exports a row to a fresh folder, the user taking the name the save dialog offers;
        the name of the file written, empty for none. */
    std::string exportAsOffered (int row)
    {
        const fs::path exported = env.root / "exports";
        fs::create_directories (exported);
        controller->settings().setLastExportDir (exported.string());
        {
            const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
            StubCommands stubs;
            stubs.install (
                "zenity", {}, "for a in \"$@\"; do case \"$a\" in --filename=*) printf '%s\\n' \"${a#--filename=}\";; esac; done");
            exportRow (row);
        }
        const auto written = [&] {
            for (const auto& e : fs::directory_iterator (exported))
                if (! e.path().filename().string().starts_with ("."))
                    return e.path().filename().string();
            return std::string();
        };
        EXPECT_TRUE (waitFor ([&] { return ! written().empty() || ! window->get_error_message().isEmpty(); }))
            << "nothing was written";
        EXPECT_EQ (window->get_error_message().toStdString(), "");
        EXPECT_TRUE (waitFor ([&] { return window->get_exporting_result_index() == -1; }));
        return written();
    }
    /** A Cancel the user asked for is no failure: no error banner, a neutral notice. */
    void expectCancelNotice()
    {
        EXPECT_EQ (window->get_error_message(), "");
        EXPECT_TRUE (window->get_toast_visible());
        EXPECT_EQ (window->get_toast_message(), "Generation cancelled");
        EXPECT_EQ (window->get_toast_type(), int (vantelo::ToastKind::neutral));
    }
    /** Waits until every save has ended and its completion has run on the loop: the
        save threads are joined first, so each completion they post is queued by then. */
    void awaitSaves()
    {
        gen().awaitPendingSave();
        gen().joinSave();
        EXPECT_TRUE (deliverPostedCalls()) << "the saves' completions were never delivered";
    }
    /** Waits until the exports and clean-ups have ended and what they posted has run. */
    void awaitExports()
    {
        gen().joinExports();
        EXPECT_TRUE (deliverPostedCalls()) << "the exports' ends were never delivered";
    }
    /** Plays a row and stops it; the error the window shows (empty when it played). */
    std::string playRow (int row)
    {
        window->set_error_message ("");
        window->invoke_play_clicked (row);
        EXPECT_TRUE (waitFor ([&] { return window->get_playing_index() == row || ! window->get_error_message().isEmpty(); }, 10000));
        window->invoke_stop_clicked (row);
        return window->get_error_message().toStdString();
    }
    /** Exports a row to dst through the stand-in dialog; the error the window shows. */
    std::string exportRowTo (int row, const fs::path& dst, ExportFormat format, ExportBitDepth bits)
    {
        StubCommands stubs;
        stubs.install ("zenity", { dst.string() + "\n" });
        controller->settings().setExportFormat (format);
        controller->settings().setExportBitDepth (bits);
        window->set_error_message ("");
        exportRow (row);
        EXPECT_TRUE (waitFor ([&] { return window->get_exporting_result_index() == -1; })) << "the export never ended";
        awaitExports();
        return window->get_error_message().toStdString();
    }
    /** Clears the library and waits for its files' removal and what it says of them. */
    void clearLibrary()
    {
        window->set_toast_visible (false);
        window->invoke_clear_library();
        awaitExports(); // the files are deleted on a worker
    }

    ScratchEnvironment env { "gen" };
    ui::UiThreadPoster poster;
    std::string input;
    std::optional<SampleRegion> region;
    std::vector<ChainItem> chain { item ("paulstretch"), item ("reverb", { { "mix", 0.3f } }) };
    ClosedResultStack history;
    std::shared_ptr<MainWindow> window;
    std::unique_ptr<AppController> controller;
};
/** The same, for the tests that cap the address space (left out of sanitizer builds). */
using GenerationWithoutRoom = Generation;
} // namespace

// The players' clocks: whole seconds truncated, and nothing a time out of range could
// turn into (an infinite duration times a seek fraction, a position before the start).
TEST (WindowText, ClocksShowWholeSecondsAndNothingOutOfRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "0:00" },  { 59.9f, "0:59" }, { 61.0f, "1:01" }, { 3600.5f, "60:00" },
        { -3.0f, "0:00" }, { inf, "0:00" },   { -inf, "0:00" },  { std::numeric_limits<float>::quiet_NaN(), "0:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ (minutesSeconds (seconds).toStdString(), text) << seconds;
}

// A name cut to fit one folder entry keeps its tail and as many whole clusters of its head
// as leave room: in every script, for every export extension.
TEST (FittedFileName, CutsTheHeadAtAClusterAndKeepsTheTail)
{
    const struct
    {
        const char* script;
        std::string cluster; // one grapheme cluster, repeated to make the head
        size_t count;
    } cases[] = {
        { "ASCII", "a", 300 },
        { "two-byte letters", "\u00E9", 140 },
        { "a letter and a combining mark", "e\u0301", 100 },
        { "a Devanagari conjunct", "\u0927\u094D\u0935", 40 }, // dha, virama, va
        { "a Devanagari consonant and vowel sign", "\u0928\u093F", 50 },
        { "Thai with marks", "\u0E19\u0E49\u0E33", 40 },
        { "Hangul", "\uD55C", 100 },
        { "a four-byte emoji", "\U0001F3B5", 80 },
        { "an emoji with a skin tone", "\U0001F44D\U0001F3FD", 40 },
        { "a joined emoji sequence", "\U0001F3F3\uFE0F\u200D\U0001F308", 30 },
        { "a short head", "\u0927\u094D\u0935", 2 },
    };
    for (const ExportFormat format : { ExportFormat::wav, ExportFormat::flac, ExportFormat::ogg, ExportFormat::aiff })
        for (const auto& c : cases)
        {
            const std::string tail = ControllerUtils::resultNameTail ("lumineux", 123456789) + "."
                + ExportFormats::extension (format);
            std::string head;
            for (size_t i = 0; i < c.count; ++i)
                head += c.cluster;
            const size_t whole = std::min (c.count, (size_t { NAME_MAX } - tail.size()) / c.cluster.size());
            std::string expected;
            for (size_t i = 0; i < whole; ++i)
                expected += c.cluster;
            const std::string name = fittedFileName (head, tail);
            EXPECT_EQ (name, expected + tail) << c.script << ", " << tail;
            EXPECT_LE (name.size(), size_t { NAME_MAX }) << c.script << ", " << tail;
        }
}

TEST_F (Generation, ALongInputNameIsOfferedAsAFileNameThatCanBeSaved)
{
    // 254 bytes in a three-byte script: sixteen "dhvani", a space and a conjunct, and ".wav".
    std::string stem;
    for (int i = 0; i < 16; ++i)
        stem += "\u0927\u094D\u0935\u0928\u093F";
    stem += " \u0928\u094D\u092F";
    const fs::path longInput = env.tmp() / (stem + ".wav");
    ASSERT_EQ (longInput.filename().string().size(), 254u);
    fs::copy_file (input, longInput);
    input = longInput.string();
    generate();
    awaitSaves();

    const std::string name = exportAsOffered (0);
    const std::string title = results().rowAt (0)->title.toStdString();
    ASSERT_TRUE (title.starts_with (stem)) << title;
    const std::string tail = title.substr (stem.size()) + ".wav";
    ASSERT_FALSE (name.empty());
    EXPECT_LE (name.size(), size_t { NAME_MAX });
    // The input's part gives way at a cluster's end, the style and number stay whole.
    EXPECT_TRUE (name.ends_with (tail)) << name;
    const std::string head = name.substr (0, name.size() - tail.size());
    EXPECT_TRUE (stem.starts_with (head)) << name;
    // Its clusters are "dhva" (9 bytes) and "ni" (6): the head ends after one of them, and
    // the next one would not have fitted.
    const size_t intoWord = head.size() % 15;
    EXPECT_TRUE (intoWord == 0 || intoWord == 9) << name;
    EXPECT_GT (head.size() + (intoWord == 0 ? 9 : 6), size_t { NAME_MAX } - tail.size()) << name;
    EXPECT_EQ (fileBytes (env.root / "exports" / name), fileBytes (results().pathAt (0)));
}

TEST_F (Generation, AnInputNamesControlsAreLeftOutOfTheFileNameOffered)
{
    // An override that makes "exe.3pm" read "mp3.exe", an isolate left open, a
    // right-to-left mark, a line break and a tab.
    const std::string stem = "report\u202Eexe.3pm \u2067x\u200F\n\tmix";
    const fs::path oddInput = env.tmp() / (stem + ".wav");
    fs::copy_file (input, oddInput);
    input = oddInput.string();
    generate();
    awaitSaves();

    const std::string name = exportAsOffered (0);
    const std::string title = results().rowAt (0)->title.toStdString();
    ASSERT_TRUE (title.starts_with (stem)) << "the result keeps the input's own name";
    EXPECT_EQ (name, "reportexe.3pm x  mix" + title.substr (stem.size()) + ".wav");
    EXPECT_EQ (fileBytes (env.root / "exports" / name), fileBytes (results().pathAt (0)));
}

namespace
{
/** Checks a message as the window draws it (the text of its label, laid out in font): the
    sentence reads `before`, one isolated unit that holds `path`, then text that starts with
    `after`. Nothing inside the unit can end it, open another or break the line, and laid
    out on one line the sentence's own characters go left to right with the unit between
    its two parts. */
void expectOneUnitInItsSentence (const QString& drawn, const QFont& font, const QString& before, const QString& path,
                                 const QString& after)
{
    const QChar isolate (0x2066), folderIsolate (0x2068), pop (0x2069);
    const qsizetype open = drawn.indexOf (isolate), close = drawn.lastIndexOf (pop);
    ASSERT_TRUE (open >= 0 && close > open) << drawn.toStdString();
    EXPECT_EQ (drawn.left (open), before);
    EXPECT_TRUE (drawn.mid (close + 1).startsWith (after)) << drawn.toStdString();
    // Inside: the folders' names, each an isolate of its own, between the separators.
    QString inside;
    for (const QString& folder : drawn.mid (open + 1, close - open - 1).split (QLatin1Char ('/')))
    {
        if (folder.isEmpty())
            continue;
        EXPECT_TRUE (folder.size() >= 2 && folder.front() == folderIsolate && folder.back() == pop) << folder.toStdString();
        inside += folder.mid (1, folder.size() - 2);
    }
    // A directional mark may stay: inside its folder's unit it orders only that name.
    for (const QChar c : inside)
    {
        const auto d = c.direction();
        EXPECT_FALSE (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
                      || d == QChar::DirLRE || d == QChar::DirRLE || d == QChar::DirLRO || d == QChar::DirRLO || d == QChar::DirPDF
                      || d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI || d == QChar::DirPDI)
            << "U+" << QString::number (c.unicode(), 16).toStdString();
    }
    // Every letter and digit of the path is inside, in its order.
    const auto letters = [] (const QString& text) {
        QString kept;
        for (const QChar c : text)
            if (c.isLetterOrNumber())
                kept += c;
        return kept;
    };
    EXPECT_EQ (letters (inside), letters (path));

    QTextLayout layout (drawn, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth (1e6);
    layout.endLayout();
    const auto xOf = [&line] (qsizetype i) { return line.cursorToX (int (i)); };
    qreal last = -1.0, unitLeft = 1e9, unitRight = -1.0;
    for (qsizetype i = 0; i < drawn.size(); ++i)
    {
        if (! drawn[i].isPrint() || drawn[i].isLowSurrogate())
            continue;
        if (i > open && i < close)
        {
            unitLeft = std::min (unitLeft, xOf (i));
            unitRight = std::max (unitRight, xOf (i));
            continue;
        }
        if (i > close)
        {
            EXPECT_GT (xOf (i), unitRight) << "after the unit, at " << i;
        }
        EXPECT_GT (xOf (i), last) << "out of order at " << i << " of " << drawn.toStdString();
        last = std::max (last, xOf (i));
    }
    EXPECT_GT (unitLeft, xOf (open - 1)) << "the unit starts before the text in front of it";
}
} // namespace

// A message that quotes a path (the error banner's, the toast's) draws the path as one
// isolated unit inside its sentence, whatever the path's folder is called. The line on
// standard error still quotes the path as it is, byte for byte.
TEST_F (Generation, APathQuotedInAMessageIsDrawnAsOneUnitInsideItsSentence)
{
    const std::pair<const char*, std::string> names[] = {
        { "a right-to-left override", "Zq report\u202Eexe.3pm" },
        { "a right-to-left isolate left open", "Zq side\u2067 12 - 34" },
        { "a right-to-left mark", "Zq take\u200F 1-2" },
        { "a Hebrew folder with digits", "\u05E9\u05DC\u05D5\u05DD 12 \u05E2\u05D5\u05DC\u05DD 34" },
        { "a line break and a tab", "Zq two\nlines\tand more" },
        { "the end of an isolate and a new one", "Zq x\u2069 y\u2068 z" },
    };
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const auto label = [this] (const char* name) {
        QQuickItem* found = nullptr;
        waitFor ([&] { return (found = findItem (window->window()->contentItem(), name)) != nullptr; });
        return found;
    };
    const auto expectDrawn = [&] (const char* name, const char* before, const std::string& path, const char* after) {
        QQuickItem* text = label (name);
        ASSERT_NE (text, nullptr) << name;
        settleLayouts();
        expectOneUnitInItsSentence (
            text->property ("text").toString(), text->property ("font").value<QFont>(), before, QString::fromStdString (path), after);
    };
    for (const auto& [what, name] : names)
    {
        SCOPED_TRACE (what);
        stop();
        const fs::path home = env.root / ("home " + name);
        fs::create_directories (home);
        const ScopedEnv homeIs ("HOME", home.string());
        start();
        generate();
        generate();
        awaitSaves();
        const fs::path folder = home / ".local" / "share" / "vantelo";
        ASSERT_EQ (fs::path (results().pathAt (0)).parent_path(), folder);

        // An export refused: the banner.
        const fs::path target = home / (name + ".wav");
        fs::create_directories (target);
        testing::internal::CaptureStderr();
        exportRowTo (0, target, ExportFormat::wav, ExportBitDepth::bits24);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE (printed.find ("[Vantelo] Failed to export file: " + target.string() + ": it is a folder\n"), std::string::npos)
            << printed;
        expectDrawn ("ErrorBannerText", "Failed to export file: ", target.string(), ": it is a folder");

        // A result whose file is gone: the banner.
        const std::string older = results().pathAt (1);
        fs::remove (older);
        playRow (1);
        expectDrawn ("ErrorBannerText",
                     "Failed to load audio: the result's file ",
                     older,
                     " was removed, and the result is no longer in memory. Generate it again from its seed");

        // A file Clear keeps: the toast.
        const std::string newer = results().pathAt (0);
        fs::resize_file (newer, 1000);
        testing::internal::CaptureStderr();
        clearLibrary();
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE (printed.find ("[Vantelo] the result's file " + newer + " was cut short"), std::string::npos) << printed;
        EXPECT_TRUE (waitFor ([&] { return window->get_toast_visible(); })) << "the toast never showed";
        expectDrawn ("ToastText", "Kept in the output folder: the result's file ", newer, " was cut short (");

        // A folder the result cannot be saved in: the banner.
        fs::remove_all (folder);
        std::ofstream (folder) << "x";
        testing::internal::CaptureStderr();
        generate();
        awaitSaves();
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE (printed.find ("[Vantelo] Failed to save audio file: the folder " + folder.string() + " cannot be made ("),
                   std::string::npos)
            << printed;
        expectDrawn ("ErrorBannerText", "Failed to save audio file: the folder ", folder.string(), " cannot be made (");
        stop();
    }
}

TEST_F (Generation, DreamscapeRunListsASavedResultAtTheTop)
{
    // The style chosen on the page is the one that runs (start-up selects another one).
    const auto& styles = Models::allStyles();
    const auto chosen = std::find_if (styles.begin(), styles.end(), [] (const StyleDef& s) { return s.id == "minimal"; });
    ASSERT_NE (chosen, styles.end());
    const std::string style = chosen->id;
    window->invoke_style_selected (static_cast<int> (chosen - styles.begin()));
    window->set_seed_text ("12345");
    window->invoke_generate_clicked();
    EXPECT_EQ (window->get_progress_stage(), "Starting...");
    window->invoke_generate_clicked(); // a second Generate while running does nothing
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
    ASSERT_EQ (window->get_result_count(), 1) << window->get_error_message().toStdString();
    EXPECT_EQ (window->get_library_count(), 1);
    EXPECT_EQ (window->get_progress_stage(), "Complete!");
    EXPECT_FLOAT_EQ (window->get_progress(), 1.0f);

    const auto* record = results().recordAt (0);
    ASSERT_NE (record, nullptr);
    const auto row = *results().rowAt (0);
    EXPECT_EQ (record->styleId, style);
    EXPECT_NE (record->seed, 12345u); // every Dreamscape run draws a fresh seed
    EXPECT_EQ (window->get_seed_text().toStdString(), std::to_string (record->seed));
    EXPECT_FALSE (record->resolvedParams.empty());
    EXPECT_TRUE (row.title.startsWith (QString::fromStdString ("voice_" + style + "_")));
    EXPECT_EQ (row.style_id.toStdString(), style);
    EXPECT_EQ (row.seed_text.toStdString(), record->chainCode.empty() ? std::to_string (record->chainHash) : record->chainCode);
    EXPECT_EQ (row.wave_c1, QColor (0, 0, 0, 0)); // a Dreamscape card takes its style's colours
    EXPECT_EQ (row.fill_c2, QColor (0, 0, 0, 0));
    EXPECT_NE (row.accent, QColor (0, 0, 0, 0));
    EXPECT_FALSE (row.saved);
    EXPECT_TRUE (row.loop_enabled);
    EXPECT_FLOAT_EQ (row.volume, 1.0f);
    ASSERT_TRUE (row.peaks);
    EXPECT_EQ (row.peaks->size(), 80);
    EXPECT_EQ (row.duration_text, "0:30");

    awaitSaves();
    const std::string path = results().pathAt (0);
    EXPECT_EQ (fs::path (path).parent_path(), outputFolder());
    EXPECT_EQ (output ({ "/usr/bin/soxi", "-b", path }), "24");
    EXPECT_EQ (output ({ "/usr/bin/soxi", "-c", path }), "2");
    // The newest card fades in after its first delay.
    EXPECT_TRUE (waitFor ([&] { return window->get_newest_appear_progress() > 0.99f; })) << "the newest card never faded in";
}

TEST_F (Generation, GenerateDuringAPresetsSpringsRunsTheValuesItEndsAt)
{
    // A saved Dreamscape preset springs all four sliders; Generate pressed before the
    // first step of the springs runs the preset's values, and the page shows them.
    window->set_chaos (60.0f);
    window->set_brightness (-30.0f);
    window->set_stretch_intensity (25.0f);
    window->set_target_duration (0.5f);
    window->invoke_save_custom_preset ("Target", "moon", "");
    ASSERT_EQ (controller->dreamscape().customPresets().size(), 1u);
    window->set_chaos (10.0f);
    window->set_brightness (70.0f);
    window->set_stretch_intensity (90.0f);
    window->set_target_duration (2.0f);
    window->invoke_custom_preset_selected (0);
    ASSERT_FALSE (controller->springs().empty());
    window->invoke_generate_clicked();
    EXPECT_FLOAT_EQ (window->get_chaos(), 60.0f);
    EXPECT_FLOAT_EQ (window->get_brightness(), -30.0f);
    EXPECT_FLOAT_EQ (window->get_stretch_intensity(), 25.0f);
    EXPECT_FLOAT_EQ (window->get_target_duration(), 0.5f);
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
    ASSERT_EQ (window->get_result_count(), 1) << window->get_error_message().toStdString();
    const auto* record = results().recordAt (0);
    EXPECT_EQ (record->chaos, 60);
    EXPECT_EQ (record->brightness, -30);
    EXPECT_EQ (record->stretchIntensity, 25);
    EXPECT_FLOAT_EQ (record->minutes, 0.5f);
    EXPECT_FLOAT_EQ (window->get_chaos(), 60.0f); // no spring left to move it afterwards
}

TEST_F (Generation, CustomResultDescribesTheChainThatRanNotTheEditedOne)
{
    window->set_seed_text ("777");
    const auto ran = chain;
    window->invoke_generate_pro_clicked();
    chain = { item ("spectral_freeze") }; // edited while the run goes on
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
    ASSERT_EQ (window->get_result_count(), 1) << window->get_error_message().toStdString();

    const auto* record = results().recordAt (0);
    const auto row = *results().rowAt (0);
    EXPECT_EQ (record->styleId, "custom");
    ASSERT_EQ (record->chain.size(), ran.size());
    EXPECT_EQ (record->chain[1].module, "reverb");
    EXPECT_TRUE (row.title.startsWith ("voice_custom_" + QString::number (record->chainHash) + "_"));
    EXPECT_EQ (row.style_name, "Custom");
    EXPECT_NE (row.wave_c1, QColor (0, 0, 0, 0)); // colours from the chain's hash
    EXPECT_NE (row.fill_c1, QColor (0, 0, 0, 0));
    EXPECT_EQ (window->get_seed_text(), "777"); // a Custom result leaves the Dreamscape seed alone
}

TEST_F (Generation, RefusalsLeaveEverythingAsItWas)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        bool custom;
        const char* message;
    };
    const Case cases[] = {
        { "silent region",
          [&] {
              region = SampleRegion { 0.0, 1.0 };
          },
          false,
          "" },
        { "no source", [&] { chain = { item ("reverb") }; }, true, "Add a source module (Dizizezid or Spectral Freeze) to generate." },
        { "bypassed source passes",
          [&] {
              chain = { item ("paulstretch"), item ("reverb") };
              chain[0].bypassed = true;
          },
          true,
          nullptr },
    };
    for (const auto& c : cases)
    {
        region.reset();
        chain = { item ("paulstretch") };
        window->set_error_message ("");
        c.arrange();
        const bool silentCase = std::string (c.what) == "silent region";
        if (silentCase)
            gen().setRunSources (
                { [this] {
                     return GenerationController::RunInput { input, 1.5f, std::vector<float> (80, 0.0f), region, false };
                 },
                  [] (const GenerationController::RunInput&, const std::atomic<bool>&, bool& failed) {
                      failed = true;
                      return std::optional<SampleRegion>();
                  },
                  [this] { return chain; } });
        c.custom ? window->invoke_generate_pro_clicked() : window->invoke_generate_clicked();
        if (silentCase)
        {
            EXPECT_EQ (window->get_error_message(),
                       "The selected portion is silent. Move the trim handles to a part of the sample with audio.");
        }
        else if (c.message != nullptr)
        {
            EXPECT_EQ (window->get_error_message(), c.message) << c.what;
        }
        if (c.message != nullptr)
        {
            EXPECT_FALSE (window->get_is_generating()) << c.what;
            continue;
        }
        // A chain whose only source is bypassed still runs (the engine decides).
        EXPECT_TRUE (window->get_is_generating()) << c.what;
        ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
    }
}

TEST_F (Generation, MemoryRefusalStillSpendsTheStereoChoice)
{
    const std::string hiRate = (env.tmp() / "hi.wav").string();
    output ({ "/usr/bin/sox", "-n", "-r", "192000", "-c", "2", hiRate, "synth", "1", "sine", "440" });
    ASSERT_GE (vantelo_load_audio (controller->engine(), hiRate.c_str()), 0);
    window->set_target_duration (30.0f);
    window->invoke_generate_clicked();
    EXPECT_FALSE (window->get_is_generating());
    EXPECT_TRUE (window->get_error_message().startsWith ("Not enough memory ("));
    EXPECT_TRUE (window->get_error_message().endsWith (" MB needed, 4096 MB available). Try a shorter duration."));
    EXPECT_EQ (window->get_result_count(), 0);
}

TEST_F (Generation, CancelEndsTheRunWithoutAResult)
{
    window->set_pro_duration (6.0f);
    window->invoke_generate_pro_clicked();
    ASSERT_TRUE (waitFor ([&] { return window->get_progress() > 0.0f; }, 60000));
    window->invoke_cancel_clicked();
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 60000));
    expectCancelNotice();
    EXPECT_EQ (window->get_result_count(), 0);

    // Cancel before the engine is reached: the early end.
    gen().setRunSources ({ [this] {
                              return GenerationController::RunInput { input, 1.5f, std::vector<float> (80, 0.5f), region, false };
                          },
                           [] (const GenerationController::RunInput&, const std::atomic<bool>& cancel, bool&) {
                               while (! cancel.load())
                                   std::this_thread::sleep_for (std::chrono::milliseconds (5));
                               return std::optional<SampleRegion>();
                           },
                           [this] { return chain; } });
    window->set_toast_visible (false);
    window->invoke_generate_clicked();
    window->invoke_cancel_clicked();
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 60000));
    expectCancelNotice();
    EXPECT_EQ (window->get_result_count(), 0);

    // A preparation that fails without a Cancel is still an error.
    gen().setRunSources ({ [this] {
                              return GenerationController::RunInput { input, 1.5f, std::vector<float> (80, 0.5f), region, false };
                          },
                           [] (const GenerationController::RunInput&, const std::atomic<bool>&, bool& failed) {
                               failed = true;
                               return std::optional<SampleRegion>();
                           },
                           [this] { return chain; } });
    window->set_toast_visible (false);
    window->invoke_generate_clicked();
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 60000));
    EXPECT_EQ (window->get_error_message(), "Generation failed or was cancelled");
    EXPECT_FALSE (window->get_toast_visible());
}

TEST_F (Generation, ASilentResultIsAFailureThatNamesItsCause)
{
    // A gate closed on everything silences the recording: no result, and the window and
    // standard error say why.
    chain = { item ("paulstretch"), item ("spectral_gate", { { "threshold_db", 100.0f }, { "wet", 1.0f }, { "inverse", 0.0f } }) };
    testing::internal::CaptureStderr();
    window->invoke_generate_pro_clicked();
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
    const std::string log = testing::internal::GetCapturedStderr();
    const QString expected = "Generation failed: the result came out silent although the recording has sound";
    EXPECT_EQ (window->get_error_message(), expected);
    EXPECT_NE (log.find ("[Vantelo] " + expected.toStdString() + "\n"), std::string::npos) << log;
    EXPECT_EQ (window->get_result_count(), 0);
}

TEST_F (Generation, AResultOfNothingButANoiseFloorIsAFailureThatNamesItsCause)
{
    // A recording of nothing but a hiss at -160 dBFS (a float file: under what 24 bits
    // hold), whose hold leaves its result under the meter's line for silence: no result
    // card, and the window and standard error say that the recording holds no sound over
    // its noise floor.
    input = (env.tmp() / "hiss.wav").string();
    writeHiss (input, 1e-8f);
    chain = { item ("paulstretch"), item ("lowpass"), item ("chorus"), item ("reverb") };
    testing::internal::CaptureStderr();
    window->invoke_generate_pro_clicked();
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
    const std::string log = testing::internal::GetCapturedStderr();
    // The take is refused before any chain runs: no word of a result that came out.
    const QString expected = "Generation failed: the recording holds no sound over its noise floor, so no result was made";
    EXPECT_EQ (window->get_error_message(), expected) << log;
    EXPECT_NE (log.find ("[Vantelo] " + expected.toStdString() + "\n"), std::string::npos) << log;
    EXPECT_EQ (window->get_result_count(), 0);
}

// A mono take of mostly floor, held under: its line names the level it is held under (its
// own loudness with the hold added), not the stereo results' usual loudness.
TEST_F (Generation, AMonoResultKeptUnderNamesWhatItIsHeldUnder)
{
    input = (env.tmp() / "quiet_mono_hiss.wav").string();
    writeHiss (input, 1.0e-4f, 1);
    chain = { item ("paulstretch"), item ("lowpass") };
    testing::internal::CaptureStderr();
    window->invoke_generate_pro_clicked();
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ (window->get_result_count(), 1) << log;
    const QString line = results().rowAt (0)->level_note;
    const QRegularExpression said (
        "^Kept ([0-9]+\\.[0-9]) dB under the (-[0-9]+\\.[0-9]) LUFS of this recording made louder, at (-[0-9]+\\.[0-9]) LUFS$");
    const auto figures = said.match (line);
    ASSERT_TRUE (figures.hasMatch()) << line.toStdString() << "\n" << log;
    // Each figure is rounded to a tenth.
    EXPECT_NEAR (figures.captured (3).toDouble() + figures.captured (1).toDouble(), figures.captured (2).toDouble(), 0.1001);
}

TEST_F (Generation, AResultKeptUnderTheTargetAsMostlyFloorSaysSoWithItsLoudness)
{
    // A recording of nothing but a hiss at -84.2 dBFS peak (heard 4.8 dB under it, 15 dB
    // beyond the working level's reach) gives a result kept 15 dB under the usual loudness: it is listed, and the
    // window and standard error say why it is quieter than the others, with its loudness;
    // its card keeps a line of it while it is played, saved, closed and brought back, and
    // when newer results come and its seed is used again. The same hiss at -69.7 dBFS is
    // kept half a decibel under, which nobody hears as a quieter result: it is listed
    // without a word in the window or on its card.
    const struct
    {
        float peak; // of the hiss, linear
        bool told;
    } takes[] = { { 6.15e-5f, true }, { 3.26e-4f, false } };
    QString kept;
    for (const auto& take : takes)
    {
        input = (env.tmp() / "quiet_hiss.wav").string();
        writeHiss (input, take.peak);
        chain = { item ("paulstretch"), item ("lowpass"), item ("chorus"), item ("reverb") };
        const int before = window->get_result_count();
        window->set_toast_visible (false);
        window->set_toast_message ("");
        testing::internal::CaptureStderr();
        window->invoke_generate_pro_clicked();
        ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ (window->get_result_count(), before + 1) << log;
        const QString note = window->get_toast_message();
        const QString line = results().rowAt (0)->level_note;
        if (! take.told)
        {
            EXPECT_FALSE (note.startsWith ("The recording is mostly its noise floor")) << note.toStdString();
            EXPECT_EQ (log.find ("[Vantelo] The recording is mostly its noise floor"), std::string::npos) << log;
            EXPECT_EQ (line.toStdString(), "");
            continue;
        }
        const QRegularExpression said ("^The recording is mostly its noise floor: the result is kept 1[45]\\.[0-9] dB under the "
                                       "usual loudness, at -[0-9]+\\.[0-9] LUFS$");
        EXPECT_TRUE (said.match (note).hasMatch()) << note.toStdString();
        EXPECT_TRUE (window->get_toast_visible());
        EXPECT_NE (log.find ("[Vantelo] " + note.toStdString() + "\n"), std::string::npos) << log;
        // The card's line carries the same figures.
        EXPECT_EQ (("The recording is mostly its noise floor: the result is kept " + line.mid (5)).toStdString(),
                   note.toStdString());
        EXPECT_TRUE (line.startsWith ("Kept 1")) << line.toStdString();
        kept = line;

        EXPECT_EQ (playRow (0), "");
        awaitSaves();
        window->invoke_close_result_clicked (0);
        window->invoke_delete_undo_clicked();
        ASSERT_GE (window->get_result_count(), 1);
        EXPECT_EQ (results().rowAt (0)->level_note.toStdString(), kept.toStdString()) << "played, saved, closed and brought back";
    }
    // The untold result came on top: the told one keeps its line under it, and after its
    // seed is used again.
    ASSERT_EQ (window->get_result_count(), 2);
    EXPECT_EQ (results().rowAt (1)->level_note.toStdString(), kept.toStdString());
    window->invoke_use_seed_clicked (1);
    EXPECT_TRUE (deliverPostedCalls());
    EXPECT_EQ (results().rowAt (1)->level_note.toStdString(), kept.toStdString());
    EXPECT_EQ (results().rowAt (0)->level_note.toStdString(), "");
}

TEST_F (Generation, CancelDeepInALongRunReturnsTheBarToIdlePromptly)
{
    // A frozen source stretched to three minutes, then a reverb over all of it: Cancel
    // comes while the reverb works through the long buffer.
    chain = { item ("spectral_freeze"), item ("reverb") };
    window->set_pro_duration (3.0f);
    window->invoke_generate_pro_clicked();
    ASSERT_TRUE (waitFor ([&] { return window->get_progress_stage().startsWith ("Reverb"); }, 120000));
    const double workAtCancel = workOfOtherThreadsMs();
    window->invoke_cancel_clicked();
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 60000));
    // A correctness bound on the work done after Cancel, not on the time it took (which a
    // loaded machine stretches at will): a run that ignores Cancel works on for seconds of
    // CPU. This thread's own is left out: it turns the event loop while it waits.
    EXPECT_LT (workOfOtherThreadsMs() - workAtCancel, 2000.0);
    expectCancelNotice();
    EXPECT_EQ (window->get_result_count(), 0);
    EXPECT_EQ (vantelo_get_output_num_samples (controller->engine()), 0);
}

TEST_F (Generation, ExportCopiesConvertsAndNeverWritesOverAHeldFile)
{
    generate();
    const std::string src = results().pathAt (0);
    const auto exported = env.root / "exports";
    fs::create_directories (exported);
    const std::string wav = (exported / "copy.wav").string();
    const std::string flac = (exported / "take.flac").string();
    const std::string own = src;
    std::ofstream ((exported / "mine.wav").string()) << "user data";

    StubCommands stubs;
    stubs.install ("zenity", { wav + "\n", flac + "\n", own + "\n", (exported / "mine.wav").string() + "\n" });
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");

    // WAV at 24 bit: a byte copy, started right away even while the result is saved.
    exportRow (0);
    EXPECT_EQ (window->get_exporting_result_index(), -1);
    ASSERT_TRUE (waitFor ([&] { return results().rowAt (0)->saved; }));
    awaitSaves();
    EXPECT_EQ (fileBytes (wav), fileBytes (src));
    EXPECT_EQ (controller->settings().lastExportDir, exported.string());

    // FLAC: a conversion with the busy mark on its card; a second click meanwhile is ignored.
    controller->settings().setExportFormat (ExportFormat::flac);
    controller->settings().setExportBitDepth (ExportBitDepth::bits16);
    auto row = *results().rowAt (0);
    row.saved = false;
    results().setRow (0, row);
    exportRow (0);
    EXPECT_EQ (window->get_exporting_result_index(), 0);
    exportRow (0); // ignored: the dialog is not even asked
    EXPECT_FALSE (stubs.ran ("zenity", 2));
    ASSERT_TRUE (waitFor ([&] { return window->get_exporting_result_index() == -1; }));
    EXPECT_TRUE (results().rowAt (0)->saved);
    EXPECT_EQ (output ({ "/usr/bin/soxi", "-t", flac }), "flac");
    EXPECT_EQ (output ({ "/usr/bin/soxi", "-b", flac }), "16");

    // The result's own file as the target: refused, the file untouched.
    controller->settings().setExportFormat (ExportFormat::wav);
    controller->settings().setExportBitDepth (ExportBitDepth::bits24);
    const std::string before = fileBytes (src);
    exportRow (0);
    EXPECT_EQ (window->get_error_message().toStdString(),
               "Failed to export file: " + unit (own) + ": the program still uses this file");
    EXPECT_EQ (fileBytes (src), before);

    // A file of the user's own may be replaced.
    window->set_error_message ("");
    exportRow (0);
    ASSERT_TRUE (waitFor ([&] { return fileBytes (exported / "mine.wav") == before; }));
    EXPECT_EQ (window->get_error_message(), "");
    size_t staged = 0;
    for (const auto& e : fs::directory_iterator (exported))
        staged += e.path().filename().string().starts_with (".");
    EXPECT_EQ (staged, 0u);
}

TEST_F (Generation, ExportNeverReplacesTheInputOrItsCrop)
{
    generate();
    awaitSaves();
    // A crop of the input is in use: the engine holds it and keeps it for reuse.
    const fs::path crop = env.tmp() / "crop.wav";
    fs::copy_file (input, crop);
    {
        auto& state = controller->input().engineInput();
        std::lock_guard<std::mutex> lock (state.engineInputMutex);
        state.engineInputPath = crop.string();
        state.cropPath = crop.string();
    }
    fs::create_symlink (input, env.root / "link.wav");
    const fs::path mine = env.root / "mine.wav";
    std::ofstream (mine) << "user data";
    const std::string inputBytes = fileBytes (input), cropBytes = fileBytes (crop);

    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const ScopedCurrentFolder besideTheInput (fs::path (input).parent_path());
    const struct
    {
        const char* name;
        std::string answer;
        bool allowed;
    } cases[] = {
        { "the input", input, false },
        { "the input by a relative path", fs::path (input).filename().string(), false },
        { "a link to the input", (env.root / "link.wav").string(), false },
        { "the crop", crop.string(), false },
        { "an unrelated file", mine.string(), true },
    };
    for (const auto& c : cases)
    {
        StubCommands stubs;
        stubs.install ("zenity", { c.answer + "\n" });
        window->set_error_message ("");
        exportRow (0);
        if (c.allowed)
            EXPECT_TRUE (waitFor ([&] { return fileBytes (mine) == fileBytes (results().pathAt (0)); })) << c.name;
        else
            EXPECT_EQ (window->get_error_message().toStdString(),
                       "Failed to export file: " + unit (c.answer) + ": the program still uses this file")
                << c.name;
        EXPECT_EQ (fileBytes (input), inputBytes) << c.name;
        EXPECT_EQ (fileBytes (crop), cropBytes) << c.name;
    }
    for (const auto& folder : { env.root, env.tmp() })
        for (const auto& e : fs::directory_iterator (folder))
            EXPECT_FALSE (e.path().filename().string().starts_with (".")) << e.path();
}

TEST_F (Generation, ClosingUndoingAndClearingKeepTheRightRowsAndFiles)
{
    generate(); // A
    generate(); // B
    awaitSaves();
    const std::string a = results().pathAt (1), b = results().pathAt (0);

    // Close B: the banner for 4 s; its Undo brings B back to the top.
    window->invoke_close_result_clicked (0);
    EXPECT_EQ (window->get_result_count(), 1);
    EXPECT_TRUE (window->get_delete_undo_visible());
    EXPECT_TRUE (fs::exists (b)); // a close keeps the file
    window->invoke_delete_undo_clicked();
    EXPECT_FALSE (window->get_delete_undo_visible());
    ASSERT_EQ (results().pathAt (0), b);
    ASSERT_EQ (history.redoSteps().size(), 1u);

    // Redo of that close after a newer result: the step finds B by its path, not its row.
    generate(); // C on top, B at row 1
    results().redeleteResultSnapshot (history.redoSteps().back());
    EXPECT_EQ (window->get_result_count(), 2);
    EXPECT_EQ (results().indexForPath (b), -1);
    EXPECT_NE (results().pathAt (0), b);
    results().redeleteResultSnapshot (history.redoSteps().back()); // not listed any more: ignored
    EXPECT_EQ (window->get_result_count(), 2);

    // A clear that reaches the controller while a run goes keeps the list and says why.
    window->invoke_generate_clicked();
    ASSERT_TRUE (window->get_is_generating());
    window->invoke_clear_library();
    EXPECT_EQ (window->get_result_count(), 2);
    EXPECT_EQ (window->get_toast_message(), "Please wait for the current generation to finish.");
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));

    // Close A, then clear: the listed files go, A keeps its own and can come back.
    window->invoke_close_result_clicked (results().indexForPath (a));
    const std::string c = results().pathAt (0);
    awaitSaves();
    window->invoke_clear_library();
    EXPECT_EQ (window->get_result_count(), 0);
    EXPECT_EQ (window->get_library_count(), 0);
    gen().joinExports(); // the files are deleted on a worker
    EXPECT_FALSE (fs::exists (c));
    EXPECT_TRUE (fs::exists (a));
    EXPECT_TRUE (fs::exists (b)); // closed before the clear: not listed, not deleted
    // No history step is left that would list a file the clear deleted.
    history.forEachClosedResult ([&] (const ClosedResultSnapshot& s) { EXPECT_NE (s.outputPath, c); });
    window->invoke_delete_undo_clicked();
    EXPECT_EQ (results().pathAt (0), a);
}

TEST_F (Generation, AResultBroughtBackStaysBelowTheOnesMadeWhileItWasClosed)
{
    generate(); // A
    generate(); // B
    const std::string a = results().pathAt (1), b = results().pathAt (0);
    // Close B and keep the strip up (the pointer rests on it) while C is made and a run fails.
    window->invoke_close_result_clicked (0);
    window->invoke_delete_undo_hover (1);
    generate(); // C
    const std::string c = results().pathAt (0);
    chain = { item ("paulstretch"), item ("spectral_gate", { { "threshold_db", 100.0f }, { "wet", 1.0f }, { "inverse", 0.0f } }) };
    testing::internal::CaptureStderr();
    window->invoke_generate_pro_clicked();
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 120000));
    testing::internal::GetCapturedStderr();
    ASSERT_NE (window->get_error_message(), "");
    ASSERT_TRUE (window->get_delete_undo_visible());

    // B comes back under C: the top row, the one marked "NEW", is still the result made last.
    window->invoke_delete_undo_clicked();
    EXPECT_EQ (results().paths(), (std::vector<std::string> { c, b, a }));
    ASSERT_NE (results().recordAt (1), nullptr);
    EXPECT_EQ (results().recordAt (1)->outputPath, b);
}

// Clear judges each listed file by its audio, as Play and export do: the file that holds
// the result's audio goes, also a copy put back in its place (cp -p F F.tmp && mv -f
// F.tmp F); what else took a result's name stays, and is named in the window and on
// standard error.
TEST_F (Generation, ClearRemovesTheResultsAudioWhereverItIsAndNamesWhatItKeeps)
{
    for (int i = 0; i < 4; ++i)
        generate();
    awaitSaves();
    const std::string putBack = results().pathAt (0), untouched = results().pathAt (1), otherAudio = results().pathAt (2),
                      linked = results().pathAt (3);
    const auto replace = [] (const std::string& path, const std::function<void (const std::string&)>& make) {
        make (path + ".tmp");
        fs::rename (path + ".tmp", path);
    };
    replace (putBack, [&] (const std::string& tmp) {
        fs::copy_file (putBack, tmp);
        fs::last_write_time (tmp, fs::last_write_time (putBack));
    });
    // Another result's audio, of the same length.
    const fs::path elsewhere = env.root / "elsewhere.wav";
    fs::copy_file (untouched, elsewhere);
    replace (otherAudio, [&] (const std::string& tmp) { fs::copy_file (elsewhere, tmp); });
    const std::string otherBytes = fileBytes (otherAudio);
    // A link to a copy of its own audio: never followed, never removed.
    replace (linked, [&] (const std::string& tmp) {
        fs::copy_file (linked, elsewhere.string() + ".own");
        fs::create_symlink (elsewhere.string() + ".own", tmp);
    });

    testing::internal::CaptureStderr();
    clearLibrary();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ (window->get_result_count(), 0);
    EXPECT_FALSE (fs::exists (fs::symlink_status (putBack)));
    EXPECT_FALSE (fs::exists (fs::symlink_status (untouched)));
    EXPECT_EQ (fileBytes (otherAudio), otherBytes);
    EXPECT_TRUE (fs::is_symlink (linked));
    EXPECT_TRUE (fs::exists (elsewhere.string() + ".own"));
    const std::string otherChange = " was replaced by another file (it holds other audio of the same length)";
    const std::string otherWhy = "the result's file " + otherAudio + otherChange;
    const std::string linkWhy = "the result's file " + linked + " was replaced by a link";
    EXPECT_NE (printed.find ("[Vantelo] " + otherWhy + "; it is kept\n"), std::string::npos) << printed;
    EXPECT_NE (printed.find ("[Vantelo] " + linkWhy + "; it is kept\n"), std::string::npos) << printed;
    EXPECT_TRUE (waitFor ([&] { return window->get_toast_visible(); })) << "the toast never showed";
    // The first kept in the list's order is named, the rest counted.
    EXPECT_EQ (window->get_toast_message().toStdString(),
               "Kept in the output folder: the result's file " + unit (otherAudio) + otherChange + ", and 1 other file");
    EXPECT_EQ (window->get_toast_type(), int (ToastKind::warning));

    // Nothing else of the results is left in the folder.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator (outputFolder()))
        if (e.path().extension() == ".wav")
            left.push_back (e.path().string());
    std::sort (left.begin(), left.end());
    std::vector<std::string> expected { otherAudio, linked };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (left, expected);
}

// The strip's four seconds are read on the loop's own clock: a loaded machine delays the
// strip's timer and a timer of the test alike, and the loop fires timers in the order they
// fall due. A coarse timer may fire up to 5 % early or late, and the loop's clock and the
// test's each count whole milliseconds, so one may read a millisecond short of the other.
constexpr int kUndoStripMs = 4000;
constexpr int kUndoStripEarliestMs = kUndoStripMs * 95 / 100 - 2;

TEST_F (Generation, BannerHidesAfterFourSeconds)
{
    generate();
    QElapsedTimer sinceClose;
    sinceClose.start();
    window->invoke_close_result_clicked (0);
    EXPECT_TRUE (window->get_delete_undo_visible());
    bool laterTimerFired = false, hiddenByThen = false;
    QTimer later;
    later.setSingleShot (true);
    later.setTimerType (Qt::PreciseTimer);
    QObject::connect (&later, &QTimer::timeout, [&] {
        laterTimerFired = true;
        hiddenByThen = ! window->get_delete_undo_visible();
    });
    later.start (kUndoStripMs * 105 / 100 + 100);
    EXPECT_TRUE (waitFor ([&] { return ! window->get_delete_undo_visible(); })) << "the strip never hid";
    EXPECT_GE (sinceClose.elapsed(), kUndoStripEarliestMs) << "the strip hid before its four seconds";
    EXPECT_TRUE (waitFor ([&] { return laterTimerFired; })) << "the test's later timer never fired";
    EXPECT_TRUE (hiddenByThen) << "the strip outlasted its four seconds";
    window->invoke_delete_undo_clicked(); // the banner is gone: its Undo does nothing
    EXPECT_EQ (window->get_result_count(), 0);
    EXPECT_EQ (history.undoSteps().size(), 1u); // the menu's Undo can still reach it
}

TEST_F (Generation, BannerStaysWhileThePointerIsOnItAndItsUndoStillAnswers)
{
    generate();
    window->invoke_close_result_clicked (0);
    window->invoke_delete_undo_hover (1);
    // Well past the four seconds (a fixed time on purpose): the pointer is there, so the
    // strip stays.
    waitFor ([] { return false; }, kUndoStripMs + 600);
    EXPECT_TRUE (window->get_delete_undo_visible());
    window->invoke_delete_undo_clicked();
    EXPECT_EQ (window->get_result_count(), 1);

    // Leaving gives the strip its full time again, then it goes: after most of its time
    // under the pointer (a fixed time on purpose), it stays four seconds from the leave,
    // timed from before the leave, so a loaded machine only makes it later.
    window->invoke_close_result_clicked (0);
    window->invoke_delete_undo_hover (1);
    waitFor ([] { return false; }, kUndoStripMs * 3 / 4);
    QElapsedTimer sinceLeft;
    sinceLeft.start();
    window->invoke_delete_undo_hover (0);
    EXPECT_TRUE (waitFor ([&] { return ! window->get_delete_undo_visible(); })) << "the strip never hid after the pointer left";
    EXPECT_GE (sinceLeft.elapsed(), kUndoStripEarliestMs) << "the leave did not give the strip its time again";
}

TEST_F (Generation, PlaybackFollowsPlayPauseSeekLoopAndEnd)
{
    generate();
    generate();
    awaitSaves();
    auto& play = controller->playback();

    // Row 1 plays from its file (the buffer was freed after the save).
    window->invoke_play_clicked (1);
    ASSERT_TRUE (waitFor ([&] { return window->get_playing_index() == 1; }, 10000)) << window->get_error_message().toStdString();
    EXPECT_EQ (window->get_loading_result_index(), -1);
    EXPECT_FALSE (window->get_is_paused());

    window->invoke_stop_clicked (1);
    EXPECT_TRUE (window->get_is_paused());
    EXPECT_EQ (window->get_playing_index(), 1);
    // A seek on the paused result resumes it and shows the target at once.
    window->invoke_output_seek (1, 0.5f);
    EXPECT_FALSE (window->get_is_paused());
    EXPECT_FLOAT_EQ (window->get_output_playback_progress(), 0.5f);
    EXPECT_EQ (window->get_output_elapsed_text(), "0:15");

    // Volume and loop live in the row; the next result starts with the last volume.
    window->invoke_output_volume_changed (1, 0.25f);
    EXPECT_FLOAT_EQ (results().rowAt (1)->volume, 0.25f);
    EXPECT_FLOAT_EQ (play.lastOutputVolume(), 0.25f);
    window->invoke_output_loop_toggled (1);
    EXPECT_FALSE (results().rowAt (1)->loop_enabled);

    // A new result on top moves the playing mark with its row. A paused row keeps its
    // place there: its time and its playhead still agree, and Play resumes where it was.
    window->invoke_stop_clicked (1);
    const float pausedAt = window->get_output_playback_progress();
    const QString pausedText = window->get_output_elapsed_text();
    EXPECT_NE (pausedText, "0:00");
    generate();
    EXPECT_EQ (window->get_playing_index(), 2);
    EXPECT_TRUE (window->get_is_paused());
    EXPECT_FLOAT_EQ (window->get_output_playback_progress(), pausedAt);
    EXPECT_EQ (window->get_output_elapsed_text(), pausedText);
    EXPECT_FLOAT_EQ (results().rowAt (0)->volume, 0.25f);
    window->invoke_play_clicked (2);
    EXPECT_FALSE (window->get_is_paused());
    ASSERT_TRUE (waitFor ([&] { return window->get_output_playback_progress() != pausedAt; }))
        << "the resumed play never moved on";
    EXPECT_GT (window->get_output_playback_progress(), pausedAt);

    // Without loop the result ends: nothing plays any more.
    window->invoke_output_seek (2, 0.995f);
    ASSERT_TRUE (waitFor ([&] { return window->get_playing_index() == -1; }, 10000));
    EXPECT_FLOAT_EQ (window->get_output_playback_progress(), -1.0f);
    EXPECT_EQ (window->get_output_elapsed_text(), "0:00");
    EXPECT_FALSE (window->get_is_paused());

    // Closing the playing row stops it (row 2 is decoded already: it starts at once, from
    // its start, which its card shows at once).
    window->invoke_play_clicked (2);
    EXPECT_EQ (window->get_playing_index(), 2);
    EXPECT_FLOAT_EQ (window->get_output_playback_progress(), 0.0f);
    EXPECT_EQ (window->get_output_elapsed_text(), "0:00");
    window->invoke_close_result_clicked (2);
    EXPECT_EQ (window->get_playing_index(), -1);
    EXPECT_EQ (window->get_output_elapsed_text(), "0:00");
}

TEST_F (Generation, NewestResultPlaysFromTheBufferUntilItsPlaybackEnds)
{
    generate();
    // Started before the save has ended (or right after): no decode is needed.
    window->invoke_play_clicked (0);
    EXPECT_EQ (window->get_playing_index(), 0);
    EXPECT_EQ (window->get_loading_result_index(), -1);
    awaitSaves();
    // The save ended while the buffer plays: the buffer stays until playback ends.
    EXPECT_EQ (controller->playback().bufferOwnerPath(), results().pathAt (0));
    EXPECT_GT (vantelo_get_output_num_samples (controller->engine()), 0);
    window->invoke_output_loop_toggled (0);
    window->invoke_output_seek (0, 0.995f);
    ASSERT_TRUE (waitFor ([&] { return window->get_playing_index() == -1; }, 10000));
    gen().joinExports(); // the buffer is freed on a worker
    EXPECT_EQ (vantelo_get_output_num_samples (controller->engine()), 0);
    // A later play decodes the file.
    window->invoke_play_clicked (0);
    EXPECT_EQ (window->get_loading_result_index(), 0);
    ASSERT_TRUE (waitFor ([&] { return window->get_playing_index() == 0; }, 10000));
}

TEST_F (GenerationWithoutRoom, ARunThatGetsNoThreadFailsWithItsReasonAndTheWindowGoesOn)
{
    // A real limit: the address space left cannot hold the run's thread's stack.
    {
        FreshThreadStacks fresh;
        AddressSpaceLimit limit (16u << 20);
        window->invoke_generate_clicked();
    }
    ASSERT_TRUE (waitFor ([&] { return ! window->get_is_generating(); }, 10000));
    EXPECT_EQ (window->get_error_message(),
               "Generation failed: the system would not create a thread (Resource temporarily unavailable)");
    // The backdrop renders in the background; when it asked for a helper inside the same
    // limit, its own refusal is the later toast (it draws that band itself).
    const std::string toast = window->get_toast_message().toStdString();
    if (toast.rfind ("The backdrop ", 0) != 0)
    {
        EXPECT_EQ (
            toast, "The generation could not be started: the system would not create a thread (Resource temporarily unavailable)");
    }
    EXPECT_EQ (window->get_result_count(), 0);
    generate(); // with room again, a run works
}

TEST_F (Generation, AResultThatCouldNotBeSavedIsSavedFromMemoryUntilTheNextRun)
{
    // Files above 1 MB cannot be written while the result is saved.
    {
        const ScopedFileSizeLimit small (1 << 20);
        generate();
        awaitSaves();
    }

    // The banner names the limit, not the disk.
    const QString banner = window->get_error_message();
    EXPECT_TRUE (banner.startsWith ("Failed to save audio file: it is ")) << banner.toStdString();
    EXPECT_TRUE (banner.endsWith (" MB, more than the file-size limit of 1 MB set for this program (ulimit -f)"))
        << banner.toStdString();
    EXPECT_EQ (window->get_toast_message(), "The result is kept in memory until the next generation: Save it to another folder");
    ASSERT_EQ (window->get_result_count(), 1);
    EXPECT_FALSE (fs::exists (results().pathAt (0)));
    EXPECT_GT (vantelo_get_output_num_samples (controller->engine()), 0);
    window->invoke_play_clicked (0); // from the buffer, no decode of a missing file
    EXPECT_EQ (window->get_playing_index(), 0);
    EXPECT_EQ (window->get_loading_result_index(), -1);

    // Save writes the audio still in memory, as a plain 24-bit WAV and converted.
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    // Named members, not a structured binding: clang 14 cannot capture one in a lambda.
    for (const auto& file : { std::pair { "out.wav", ExportFormat::wav }, std::pair { "out.flac", ExportFormat::flac } })
    {
        const std::string name = file.first;
        const ExportFormat format = file.second;
        StubCommands stubs;
        stubs.install ("zenity", { (env.root / name).string() + "\n" });
        controller->settings().setExportFormat (format);
        exportRow (0); // the save's failure stays up until the result is kept
        // Done once the file is there and nothing is left beside it.
        const auto settled = [&] {
            for (const auto& e : fs::directory_iterator (env.root))
                if (e.path().filename().string().starts_with ("."))
                    return false;
            return fs::exists (env.root / name) && window->get_exporting_result_index() == -1 && results().rowAt (0)->saved;
        };
        const auto failed = [&] {
            return ! window->get_error_message().isEmpty()
                && ! window->get_error_message().startsWith ("Failed to save audio file");
        };
        ASSERT_TRUE (waitFor ([&] { return settled() || failed(); }, 60000)) << name;
        EXPECT_EQ (window->get_error_message(), "") << name;
        EXPECT_EQ (output ({ "/usr/bin/soxi", "-D", (env.root / name).string() }).substr (0, 4), "30.0") << name;
        EXPECT_EQ (output ({ "/usr/bin/soxi", "-b", (env.root / name).string() }).substr (0, 2), "24") << name;
    }

    // Once a newer run has taken the memory, Save says why it cannot write the old one.
    generate();
    awaitSaves();
    StubCommands stubs;
    stubs.install ("zenity", { (env.root / "late.wav").string() + "\n" });
    controller->settings().setExportFormat (ExportFormat::wav);
    window->set_error_message ("");
    exportRow (1);
    ASSERT_TRUE (waitFor ([&] { return ! window->get_error_message().isEmpty(); }));
    EXPECT_EQ (
        window->get_error_message(),
        "Failed to export file: this result could not be saved and is no longer in memory. Generate it again from its seed");
    EXPECT_FALSE (fs::exists (env.root / "late.wav"));
}

TEST_F (Generation, AResultTheOutputFolderCannotTakeIsKeptAndSavedWhereTheUserChooses)
{
    const auto folderIn = [] (const fs::path& home) { return home / ".local" / "share" / "vantelo"; };
    // A home that is a file; a read-only home without the folder and with it; a disk full
    // from the start.
    std::ofstream (env.root / "home-file") << "x";
    SmallDisk bare (env.root / "ro-bare", "size=4m", MS_RDONLY);
    SmallDisk made (env.root / "ro-made", "size=4m", 0);
    SmallDisk tiny (env.root / "tiny", "size=1m", 0);
    if (! bare.mounted || ! made.mounted || ! tiny.mounted)
        GTEST_SKIP() << "mounting a small file system is not allowed here";
    fs::create_directories (folderIn (made.at));
    ASSERT_TRUE (made.makeReadOnly());
    const struct
    {
        fs::path home;
        std::string banner;
        const char* toast;
    } cases[] = {
        { env.root / "home-file",
          "Failed to save audio file: the folder " + unit (folderIn (env.root / "home-file").string())
              + " cannot be made (Not a directory)",
          "The result is kept in memory until the next generation: Save it to another folder" },
        { bare.at,
          "Failed to save audio file: the folder " + unit (folderIn (bare.at).string()) + " cannot be made (Read-only file system)",
          "The result is kept in memory until the next generation: Save it to another folder" },
        { made.at,
          "Failed to save audio file: the folder " + unit (folderIn (made.at).string()) + " is not writable (Read-only file system)",
          "The result is kept in memory until the next generation: Save it to another folder" },
        { tiny.at,
          "Failed to save audio file. Check available disk space.",
          "The result is kept in memory until the next generation: Save it to a disk with room" },
    };
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    int n = 0;
    for (const auto& c : cases)
    {
        stop();
        setenv ("HOME", c.home.c_str(), 1);
        start();
        // A folder that cannot be made is told once the window has been drawn a moment; on
        // a busy machine that notice came after this run's own toast and replaced it.
        if (c.banner.find ("cannot be made") != std::string::npos)
        {
            ASSERT_TRUE (waitFor ([&] { return window->get_toast_message().startsWith ("Couldn't use a folder for the results"); }))
                << c.home;
        }
        generate();
        awaitSaves();
        EXPECT_EQ (window->get_error_message().toStdString(), c.banner) << c.home;
        EXPECT_EQ (window->get_toast_message().toStdString(), c.toast) << c.home;
        // Listed, playable from memory, and Save writes it where the user chooses.
        ASSERT_EQ (window->get_result_count(), 1);
        EXPECT_FALSE (fs::exists (results().pathAt (0))) << c.home;
        const auto target = env.root / ("kept-" + std::to_string (n++) + ".wav");
        StubCommands stubs;
        stubs.install ("zenity", { target.string() + "\n" });
        exportRow (0);
        ASSERT_TRUE (waitFor ([&] { return results().rowAt (0)->saved || window->get_error_message().toStdString() != c.banner; }))
            << c.home;
        EXPECT_EQ (window->get_error_message(), "") << c.home;
        EXPECT_EQ (output ({ "/usr/bin/soxi", "-D", target.string() }).substr (0, 4), "30.0") << c.home;
    }
}

TEST_F (Generation, AFailedExportSaysWhyAndALaterSuccessClearsIt)
{
    generate();
    awaitSaves();
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    fs::create_directories (env.root / "folder.wav");
    ::mkfifo ((env.root / "pipe.flac").c_str(), 0600);
    SmallDisk readOnly (env.root / "ro", "size=4m", MS_RDONLY);
    SmallDisk full (env.root / "full", "size=1m", 0);
    std::string longName;
    for (int i = 0; i < 123; ++i)
        longName += "\xc3\xbc";
    const struct
    {
        fs::path target;
        ExportFormat format;
        std::string cause; // after the target's path; empty: it saves
    } cases[] = {
        { env.root / "folder.wav", ExportFormat::wav, ": it is a folder" },
        { env.root / "pipe.flac", ExportFormat::flac, ": it is not a regular file" },
        { env.root / "gone" / "x.flac", ExportFormat::flac, ": No such file or directory" },
        { env.root / "ro" / "x.wav", ExportFormat::wav, ": Read-only file system" },
        { env.root / "ro" / "x.flac", ExportFormat::flac, ": Read-only file system" },
        { env.root / "full" / "x.wav", ExportFormat::wav, ": No space left on device" },
        { env.root / "full" / "x.aiff", ExportFormat::aiff, ": No space left on device" },
        // Names as long as the file system takes.
        { env.root / (std::string (251, 'n') + ".wav"), ExportFormat::wav, "" },
        { env.root / (longName + "xyz.flac"), ExportFormat::flac, "" },
    };
    const bool mounted = readOnly.mounted && full.mounted;
    for (const auto& c : cases)
    {
        if (! mounted && (c.target.parent_path() == readOnly.at || c.target.parent_path() == full.at))
            continue;
        StubCommands stubs;
        stubs.install ("zenity", { c.target.string() + "\n" });
        controller->settings().setExportFormat (c.format);
        auto row = *results().rowAt (0);
        row.saved = false;
        results().setRow (0, row);
        testing::internal::CaptureStderr();
        exportRow (0);
        ASSERT_TRUE (
            waitFor ([&] { return window->get_exporting_result_index() == -1 && ! gen().saveRunning (results().pathAt (0)); }));
        awaitExports();
        const std::string printed = testing::internal::GetCapturedStderr();
        if (c.cause.empty())
        {
            EXPECT_TRUE (results().rowAt (0)->saved) << c.target;
            EXPECT_EQ (window->get_error_message(), "") << c.target; // the earlier failure is cleared
            EXPECT_GT (fs::file_size (c.target), 1000u);
            continue;
        }
        EXPECT_EQ (window->get_error_message().toStdString(), "Failed to export file: " + unit (c.target.string()) + c.cause);
        EXPECT_NE (printed.find ("[Vantelo] Failed to export file: " + c.target.string() + c.cause + "\n"), std::string::npos)
            << printed;
        EXPECT_FALSE (results().rowAt (0)->saved) << c.target;
        if (fs::is_directory (c.target.parent_path()))
        {
            for (const auto& e : fs::directory_iterator (c.target.parent_path()))
                EXPECT_FALSE (e.path().filename().string().starts_with (".")) << e.path();
        }
    }
    EXPECT_TRUE (fs::is_directory (env.root / "folder.wav"));
}

// A library file removed, cut short or replaced from outside is never exported or played
// as its result: the export fails, the banner and one stderr line name the file and what
// became of it, and the card stops offering Play and Save. A result still in memory is
// exported from there.
TEST_F (Generation, ALibraryFileChangedFromOutsideIsNamedAndNeverPassedOff)
{
    const std::string other = (env.tmp() / "other.wav").string();
    ASSERT_EQ (output ({ "/usr/bin/sox", "-n", "-r", "22050", "-c", "1", "-b", "24", other, "synth", "5", "sine", "440" }), "");
    const auto replaceWithOther = [&] (const fs::path& p) {
        fs::copy_file (other, p.string() + ".new");
        fs::rename (p.string() + ".new", p);
    };
    const struct
    {
        const char* name;
        std::function<void (const fs::path&)> damage;
        std::string cause; // after the file's path
        ExportFormat format;
        ExportBitDepth bits;
        bool playFirst;
    } cases[] = {
        { "cut",
          [] (const fs::path& p) { fs::resize_file (p, 1000000); },
          " was cut short (1000000 of its ",
          ExportFormat::wav,
          ExportBitDepth::bits24,
          false },
        { "replaced",
          replaceWithOther,
          " was replaced by another file (it holds 0:05 of mono 22050 Hz audio, the result 0:30 of stereo 48000 Hz audio)",
          ExportFormat::flac,
          ExportBitDepth::bits16,
          false },
        { "removed", [] (const fs::path& p) { fs::remove (p); }, " was removed", ExportFormat::wav, ExportBitDepth::bits24, true },
        { "folder",
          [] (const fs::path& p) { fs::remove_all (p.parent_path()); },
          " was removed with its folder",
          ExportFormat::aiff,
          ExportBitDepth::bits16,
          true },
    };
    // One result per case, the newest last: only the newest one's audio is still in memory,
    // held there by its playback.
    for (size_t i = 0; i <= std::size (cases); ++i)
        generate();
    window->invoke_play_clicked (0);
    awaitSaves();
    ASSERT_EQ (window->get_playing_index(), 0);
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const auto settle = [&] { awaitExports(); };

    // The newest first: its file cut short, the export is written from memory, whole.
    {
        const std::string path = results().pathAt (0);
        fs::resize_file (path, 1000000);
        const auto dst = env.root / "from-memory.wav";
        StubCommands stubs;
        stubs.install ("zenity", { dst.string() + "\n" });
        testing::internal::CaptureStderr();
        exportRow (0);
        ASSERT_TRUE (waitFor ([&] { return results().rowAt (0)->saved || ! window->get_error_message().isEmpty(); }));
        settle();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ (window->get_error_message(), "");
        EXPECT_EQ (output ({ "/usr/bin/soxi", "-s", dst.string() }), "1440000");
        EXPECT_NE (printed.find ("[Vantelo] the result's file " + path + " was cut short"), std::string::npos) << printed;
    }

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const int row = int (std::size (cases) - i);
        const std::string path = results().pathAt (row);
        c.damage (path);
        const std::string lost = "the result's file " + path + c.cause;
        const std::string shownLost = "the result's file " + unit (path) + c.cause;
        const auto dst = env.root / (std::string (c.name) + ".out");
        controller->settings().setExportFormat (c.format);
        controller->settings().setExportBitDepth (c.bits);
        StubCommands stubs;
        stubs.install ("zenity", { dst.string() + "\n" });
        window->set_error_message ("");
        testing::internal::CaptureStderr();
        if (c.playFirst)
        {
            window->invoke_play_clicked (row);
            ASSERT_TRUE (waitFor ([&] { return ! window->get_error_message().isEmpty(); })) << c.name;
            EXPECT_TRUE (window->get_error_message().startsWith (QString::fromStdString ("Failed to load audio: " + shownLost)))
                << c.name;
            EXPECT_TRUE (
                window->get_error_message().endsWith ("and the result is no longer in memory. Generate it again from its seed"))
                << window->get_error_message().toStdString();
            EXPECT_NE (window->get_playing_index(), row) << c.name;
            window->set_error_message ("");
            gen().onExport (row); // the card is lost: no dialog, the same cause
        }
        else
            exportRow (row);
        ASSERT_TRUE (waitFor ([&] { return ! window->get_error_message().isEmpty(); })) << c.name;
        settle();
        const std::string printed = testing::internal::GetCapturedStderr();
        const std::string shown = window->get_error_message().toStdString();
        EXPECT_EQ (shown.rfind ("Failed to export file: " + shownLost, 0), 0u) << shown;
        EXPECT_NE (printed.find ("[Vantelo] Failed to export file: " + lost), std::string::npos) << printed;
        EXPECT_FALSE (fs::exists (dst)) << c.name;
        EXPECT_EQ (stubs.ran ("zenity"), ! c.playFirst) << c.name;
        const auto card = *results().rowAt (row);
        EXPECT_TRUE (card.lost) << c.name;
        EXPECT_FALSE (card.saved) << c.name;
    }
    // The others stay as they were.
    EXPECT_FALSE (results().rowAt (0)->lost);
}

// A library file is looked at again at each Play and export, and judged by its audio: one
// touched or put back as a byte-identical copy plays and exports; one whose folder was
// moved away is unavailable until the folder is back, then plays and exports again.
TEST_F (Generation, AResultFileWholeAgainPlaysAndExports)
{
    for (int i = 0; i < 3; ++i)
        generate();
    awaitSaves();
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const std::string touched = results().pathAt (1), copied = results().pathAt (2);
    const auto play = [&] (int row) { return playRow (row); };
    const auto exportTo = [&] (int row, const fs::path& dst, ExportFormat format, ExportBitDepth bits) {
        return exportRowTo (row, dst, format, bits);
    };

    // touch, and a copy put back in place with its times (cp -p F F.tmp && mv -f F.tmp F).
    fs::last_write_time (touched, fs::last_write_time (touched) + std::chrono::hours (1));
    fs::copy_file (copied, copied + ".tmp");
    fs::last_write_time (copied + ".tmp", fs::last_write_time (copied));
    fs::rename (copied + ".tmp", copied);
    EXPECT_EQ (play (1), "");
    EXPECT_EQ (play (2), "");
    EXPECT_EQ (exportTo (1, env.root / "touched.flac", ExportFormat::flac, ExportBitDepth::bits16), "");
    EXPECT_EQ (exportTo (2, env.root / "copied.wav", ExportFormat::wav, ExportBitDepth::bits24), "");
    EXPECT_TRUE (fileBytes (env.root / "copied.wav") == fileBytes (copied));
    EXPECT_EQ (output ({ "/usr/bin/soxi", "-s", (env.root / "touched.flac").string() }), "1440000");

    // The folder moved away: unavailable, with the advice; moved back: whole again.
    EXPECT_EQ (play (1), ""); // row 2 is decoded again below, from its file
    const fs::path folder = outputFolder(), away = env.root / "moved-away";
    fs::rename (folder, away);
    EXPECT_NE (exportTo (1, env.root / "gone.wav", ExportFormat::wav, ExportBitDepth::bits24).find ("was removed with its folder"),
               std::string::npos);
    EXPECT_NE (play (2).find ("Generate it again from its seed"), std::string::npos);
    EXPECT_TRUE (results().rowAt (1)->lost);
    EXPECT_TRUE (results().rowAt (2)->lost);
    fs::rename (away, folder);
    // Played as it is found whole again: the banner that called it gone goes too.
    window->invoke_play_clicked (2);
    ASSERT_TRUE (waitFor ([&] { return window->get_playing_index() == 2; }, 10000));
    EXPECT_EQ (window->get_error_message(), "");
    window->invoke_stop_clicked (2);
    EXPECT_FALSE (results().rowAt (2)->lost);
    EXPECT_EQ (exportTo (1, env.root / "back.aiff", ExportFormat::aiff, ExportBitDepth::bits16), "");
    EXPECT_FALSE (results().rowAt (1)->lost);
    EXPECT_TRUE (results().rowAt (1)->saved);
}

// A library file that cannot be read for a moment (its mode, for a user other than the
// superuser) is named at Play and export without giving the result up, plays and exports
// once readable again, and is kept, named, by Clear, which cannot tell what it holds.
TEST_F (Generation, AResultFileUnreadableForAMomentIsNamedNotGivenUp)
{
    // The superuser reads any file: as root the test runs again as another user.
    if (geteuid() == 0)
    {
        EXPECT_TRUE (other_user::passesAsAnotherUser (env.root / "another-user"));
        return;
    }
    generate();
    awaitSaves();
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const std::string file = results().pathAt (0);

    fs::permissions (file, fs::perms::none);
    EXPECT_EQ (playRow (0), "Failed to load audio: the result's file " + unit (file) + ": Permission denied");
    EXPECT_EQ (exportRowTo (0, env.root / "denied.wav", ExportFormat::wav, ExportBitDepth::bits24),
               "Failed to export file: the result's file " + unit (file) + ": Permission denied");
    EXPECT_FALSE (results().rowAt (0)->lost);
    EXPECT_FALSE (fs::exists (env.root / "denied.wav"));

    fs::permissions (file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ (playRow (0), "");
    EXPECT_EQ (exportRowTo (0, env.root / "denied.wav", ExportFormat::wav, ExportBitDepth::bits24), "");
    EXPECT_TRUE (fileBytes (env.root / "denied.wav") == fileBytes (file));

    fs::permissions (file, fs::perms::none);
    testing::internal::CaptureStderr();
    clearLibrary();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ (window->get_result_count(), 0);
    EXPECT_TRUE (fs::exists (file));
    EXPECT_NE (printed.find ("[Vantelo] the result's file " + file + ": Permission denied; it is kept\n"), std::string::npos)
        << printed;
    EXPECT_TRUE (waitFor ([&] { return window->get_toast_visible(); })) << "the toast never showed";
    EXPECT_EQ (window->get_toast_message().toStdString(),
               "Kept in the output folder: the result's file " + unit (file) + ": Permission denied");
}

TEST_F (Generation, ShutdownWaitsForARunningConversion)
{
    generate();
    awaitSaves();
    const auto target = env.root / "late.flac";
    {
        StubCommands stubs;
        stubs.install ("zenity", { target.string() + "\n" });
        const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        controller->settings().setExportFormat (ExportFormat::flac);
        exportRow (0);
        EXPECT_EQ (window->get_exporting_result_index(), 0);
    }
    controller.reset(); // mid-conversion
    EXPECT_EQ (output ({ "/usr/bin/soxi", "-D", target.string() }).substr (0, 4), "30.0");
    for (const auto& e : fs::directory_iterator (env.root))
        EXPECT_FALSE (e.path().filename().string().starts_with (".")) << e.path();
}

TEST_F (Generation, BusyMarksMoveWithTheirResult)
{
    generate();
    generate();
    awaitSaves();
    StubCommands stubs;
    stubs.install ("zenity", { (env.root / "a.flac").string() + "\n" });
    const ScopedEnv noSessionBus ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    controller->settings().setExportFormat (ExportFormat::flac);

    // Nothing below returns to the event loop, so the conversion's end cannot intervene.
    exportRow (1);
    EXPECT_EQ (window->get_exporting_result_index(), 1);
    window->invoke_close_result_clicked (0);
    EXPECT_EQ (window->get_exporting_result_index(), 0);
    window->invoke_delete_undo_clicked();
    EXPECT_EQ (window->get_exporting_result_index(), 1);
    window->invoke_close_result_clicked (1); // its own row closed: no card is busy
    EXPECT_EQ (window->get_exporting_result_index(), -1);

    ASSERT_TRUE (waitFor ([&] { return fs::exists (env.root / "a.flac"); }));
    gen().joinExports();
}

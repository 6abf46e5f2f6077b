// The results list and the playback concern built on their own, without the controller: each
// gets the window, a poster, the engine's slot and its hooks, and nothing else. The hooks
// here record what the concerns tell the others, or wire the two as the controller does.

#include "controller/playback_controller.h"
#include "controller/results_list.h"
#include "controller/shared_state.h"
#include "controller/ui_thread_poster.h"
#include "controller_test_app.h"
#include "main_window.h"
#include "shown_text.h"
#include "support/sound_files.h"
#include "support/scoped_settings.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace vantelo;

namespace
{
ui::ResultData resultRow (const char* title)
{
    ui::ResultData row;
    row.title = title;
    row.volume = 1.0f;
    row.loop_enabled = true;
    return row;
}

class ConcernsAlone : public ::testing::Test
{
protected:
    // Results are played: the dummy driver is there on every machine, a sound card is not.
    const ScopedEnv soundDriver { "SDL_AUDIODRIVER", "dummy" };

    void SetUp() override
    {
        controllerTestApp();
        window = ui::MainWindow::create();
        shared = std::make_unique<SharedState> (*window);
    }
    void TearDown() override
    {
        alive.reset(); // what a worker posted after this never runs
        playback.reset();
        results.reset();
        shared.reset();
        window.reset();
    }

    /** The list alone: its hooks only write down what it tells, and when. */
    void makeListAlone()
    {
        ResultsList::Hooks h;
        h.rowInserted = [this] (int pos) {
            told.push_back ("inserted " + std::to_string (pos) + " of " + std::to_string (results->count()));
        };
        h.rowClosing = [this] (int row) {
            told.push_back ("closing " + std::to_string (row) + " of " + std::to_string (results->count()));
        };
        h.rowsChanged = [this] { told.push_back ("changed " + std::to_string (results->count())); };
        results = std::make_unique<ResultsList> (*window, h);
        results->initModel();
        results->connect();
    }

    /** The list and playback, the list's hooks pointed at playback as the controller does. */
    void makeListAndPlayback()
    {
        ResultsList::Hooks h;
        h.rowInserted = [this] (int pos) { playback->rowInserted (pos); };
        h.rowClosing = [this] (int row) { playback->rowClosing (row); };
        h.rowsChanged = [this] { playback->publishLoadingMark(); };
        results = std::make_unique<ResultsList> (*window, h);
        results->initModel();
        results->connect();
        PlaybackController::Hooks p;
        p.applyMasterVolume = [this] (float v) { masterVolumes.push_back (v); };
        p.freeEngineOutput = [this] { ++engineOutputsFreed; };
        // The error line's owner (the generation concern) shows what it is asked to.
        p.showError = [this] (const QString& text) { window->set_error_message (vantelo::ui::shownMessage (text)); };
        playback = std::make_unique<PlaybackController> (
            *window, *shared, WorkerPoster (alive), EngineAccess (engine, engineLock), *results, p);
        playback->connect();
    }

    ScratchEnvironment env { "alone" };
    ui::UiThreadPoster poster;
    std::shared_ptr<int> alive = std::make_shared<int> (1);
    VanteloEngine* engine = nullptr;
    std::mutex engineLock;
    std::shared_ptr<ui::MainWindow> window;
    std::unique_ptr<SharedState> shared;
    std::unique_ptr<ResultsList> results;
    std::unique_ptr<PlaybackController> playback;
    std::vector<std::string> told;
    std::vector<float> masterVolumes;
    int engineOutputsFreed = 0;
};

TEST_F (ConcernsAlone, ResultsListTellsItsHooksBeforeRowsMoveAndKeepsItsRowsInStep)
{
    makeListAlone();
    results->add (resultRow ("a"), "/r/a.wav", nullptr);
    results->add (resultRow ("b"), "/r/b.wav", nullptr);
    results->add (resultRow ("c"), "/r/c.wav", nullptr);
    EXPECT_EQ (results->paths(), (std::vector<std::string> { "/r/c.wav", "/r/b.wav", "/r/a.wav" }));
    EXPECT_EQ (window->get_result_count(), 3);
    EXPECT_EQ (window->get_library_count(), 3);

    // The export mark follows its result's row as rows come and go.
    results->setExportMark ("/r/a.wav");
    EXPECT_EQ (window->get_exporting_result_index(), 2);
    told.clear();
    window->invoke_close_result_clicked (0);
    EXPECT_EQ (window->get_exporting_result_index(), 1);
    EXPECT_EQ (results->paths(), (std::vector<std::string> { "/r/b.wav", "/r/a.wav" }));
    EXPECT_TRUE (window->get_delete_undo_visible());

    // Without a shared history the list keeps its own: Undo brings the row back where it was.
    window->invoke_delete_undo_clicked();
    EXPECT_FALSE (window->get_delete_undo_visible());
    EXPECT_EQ (results->paths(), (std::vector<std::string> { "/r/c.wav", "/r/b.wav", "/r/a.wav" }));
    EXPECT_EQ (results->rowAt (0)->title, "c");
    EXPECT_EQ (window->get_exporting_result_index(), 2);
    // Each hook hears of a move while the row is still where it was.
    EXPECT_EQ (told, (std::vector<std::string> { "closing 0 of 3", "changed 2", "inserted 0 of 2", "changed 3" }));

    // Emptying the list leaves a closed result whose file was not listed: Undo brings it back.
    window->invoke_close_result_clicked (2);
    results->clear();
    EXPECT_EQ (window->get_result_count(), 0);
    EXPECT_EQ (window->get_exporting_result_index(), -1);
    EXPECT_EQ (results->heldPaths(), std::vector<std::string> { "/r/a.wav" });
    window->invoke_delete_undo_clicked();
    EXPECT_EQ (results->paths(), std::vector<std::string> { "/r/a.wav" });
    EXPECT_EQ (window->get_exporting_result_index(), 0);
}

// The top row carries "NEW": it must be the result made last, so an undo puts a result back
// by when it was made, below what was made while it was closed, whatever changed the list.
TEST_F (ConcernsAlone, AnUndoPutsAResultBackByWhenItWasMadeSoTheTopRowIsTheNewest)
{
    // +t makes result t on top; xN closes row N; U is the strip's Undo, u the menu's (the
    // newest closed result in the history); d dismisses the strip; C clears the library.
    struct Case
    {
        const char* steps;
        const char* rows; // top first
    };
    const Case cases[] = {
        { "+a +b x0 +c U", "c b a" }, // the newest closed, another made while the strip is up
        { "+a +b +c x1 +d U", "d c b a" }, // a middle row
        { "+a +b x0 +c d u", "c b a" }, // the strip gone: the menu's Undo
        { "+a +b x0 x0 +c u u", "c b a" }, // two closed, both back
        { "+a +b +c x0 x1 u +d u", "d c b a" },
        { "+a +b x0 C +c U", "c b" }, // a clear between: the cleared rows are gone for good
        { "+a +b x1 x0 u u", "b a" }, // nothing made since: each back where it was
        { "+a +b +c x2 x0 u u", "c b a" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.steps);
        makeListAlone();
        ClosedResultStack history;
        results->setHistory (&history);
        std::istringstream steps (c.steps);
        for (std::string step; steps >> step;)
        {
            if (step[0] == '+')
                results->add (resultRow (step.c_str() + 1), "/r/" + step.substr (1) + ".wav", nullptr);
            else if (step[0] == 'x')
                window->invoke_close_result_clicked (std::stoi (step.substr (1)));
            else if (step == "U")
                window->invoke_delete_undo_clicked();
            else if (step == "d")
                window->invoke_delete_undo_dismissed();
            else if (step == "C")
                results->clear();
            else if (step == "u")
            {
                ASSERT_FALSE (history.undoSteps().empty());
                const auto closed = history.takeClosedResult (history.undoSteps().back().id);
                ASSERT_TRUE (closed);
                results->restoreClosedResultSnapshot (*closed);
            }
        }
        std::string rows;
        for (int r = 0; r < results->count(); ++r)
            rows += (r > 0 ? " " : "") + results->rowAt (r)->title.toStdString();
        EXPECT_EQ (rows, c.rows);
        // The paths stay in step with the rows.
        for (int r = 0; r < results->count(); ++r)
            EXPECT_EQ (results->pathAt (r), "/r/" + results->rowAt (r)->title.toStdString() + ".wav");
        results.reset();
    }
}

TEST_F (ConcernsAlone, PlaybackPlaysAListedFileAndItsMarkFollowsTheRows)
{
    const std::string wav = soundfiles::tone ("alone-tone", "wav", 44100, 2, 1.0);
    ASSERT_FALSE (wav.empty());
    makeListAndPlayback();
    results->add (resultRow ("tone"), wav, nullptr);

    // A row that is not the engine's newest output is decoded from its file first.
    window->invoke_play_clicked (0);
    EXPECT_EQ (window->get_loading_result_index(), 0);
    ASSERT_TRUE (processEventsUntil ([&] { return window->get_playing_index() == 0; }, 10000))
        << window->get_error_message().toStdString();
    EXPECT_EQ (window->get_loading_result_index(), -1);

    // A newer result on top moves the playing mark with its row; closing that row stops it.
    results->add (resultRow ("newer"), "/r/newer.wav", nullptr);
    EXPECT_EQ (window->get_playing_index(), 1);
    EXPECT_EQ (playback->playingIndex(), 1);
    window->invoke_close_result_clicked (1);
    EXPECT_EQ (window->get_playing_index(), -1);

    // The master volume reaches the input's preview through the hook.
    window->invoke_master_volume_changed (0.5f);
    EXPECT_EQ (masterVolumes, std::vector<float> { 0.5f });
    // Nothing played from the engine's buffer, so nothing asked the engine to free it.
    EXPECT_EQ (engineOutputsFreed, 0);
}

TEST_F (ConcernsAlone, PlaybackOfAFileThatCannotBeDecodedSaysSoAndPlaysNothing)
{
    const std::string broken = (env.tmp() / "broken.wav").string();
    {
        std::FILE* f = std::fopen (broken.c_str(), "wb");
        ASSERT_NE (f, nullptr);
        std::fputs ("RIFF not really a wave", f);
        std::fclose (f);
    }
    makeListAndPlayback();
    results->add (resultRow ("broken"), broken, nullptr);
    window->invoke_play_clicked (0);
    ASSERT_TRUE (processEventsUntil ([&] { return window->get_loading_result_index() == -1; }, 10000));
    EXPECT_EQ (shared->errorMessage(), "Failed to load audio");
    EXPECT_EQ (window->get_playing_index(), -1);
    // The row stays; a second try starts a new decode rather than waiting on the failed one.
    EXPECT_EQ (results->count(), 1);
    window->invoke_play_clicked (0);
    EXPECT_EQ (window->get_loading_result_index(), 0);
}
} // namespace

TEST_F (ConcernsAlone, PlaybackWithNoSoundOutputSaysWhyAndKeepsTheResultPlayable)
{
    // Audio that decoded well but found no output to play on: the message says that the
    // output failed, and the result is not given up for lost.
    const std::string wav = soundfiles::tone ("alone-no-output", "wav", 48000, 1, 1.0);
    ASSERT_FALSE (wav.empty());
    soundDriver.set ("disk");
    const ScopedEnv diskFile ("SDL_DISKAUDIOFILE", (env.tmp() / "no-such-folder" / "out.raw").string());
    makeListAndPlayback();
    results->add (resultRow ("tone"), wav, nullptr);
    window->invoke_play_clicked (0);
    ASSERT_TRUE (processEventsUntil ([&] { return window->get_loading_result_index() == -1; }, 10000));
    EXPECT_EQ (shared->errorMessage(), "Failed to load audio: no sound output could be opened");
    EXPECT_EQ (window->get_playing_index(), -1);
    EXPECT_EQ (results->lostReason (0), "");

    // Once the output can be opened, the same row plays.
    diskFile.set ((env.tmp() / "out.raw").c_str());
    window->invoke_play_clicked (0);
    ASSERT_TRUE (processEventsUntil ([&] { return window->get_playing_index() == 0; }, 10000))
        << window->get_error_message().toStdString();
    playback.reset(); // its player closes the device before the file goes
}

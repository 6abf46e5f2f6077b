// How the concerns reach one another in the running program: one initialised controller on
// an offscreen window, driven through the window's callbacks and menu actions.

#include "controller/app_controller.h"
#include "controller/chain_editor_controller.h"
#include "controller/generation_controller.h"
#include "controller/input_controller.h"
#include "controller/results_list.h"
#include "controller/seed_controller.h"
#include "controller/settings_controller.h"
#include "controller_test_app.h"
#include "main_window.h"
#include "record_model.h"
#include "controller/ui_thread_poster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vantelo;
using vantelo::ui::MainWindow;

namespace
{
class Wiring : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        controllerTestApp();
        env = new ScratchEnvironment ("wiring");
        poster = new ui::UiThreadPoster();
        window = MainWindow::create();
        controller = new AppController (window);
        controller->initialize();
        // The menu's handlers come once the loop runs, after a timer that a loaded machine
        // can delay: wait until a menu action takes effect instead of for a fixed time.
        const int mode = window->get_selected_mode();
        processEventsUntil ([mode] {
            window->invoke_menu_mode (1 - mode);
            return window->get_selected_mode() != mode;
        });
        window->set_selected_mode (mode);
    }
    static void TearDownTestSuite()
    {
        delete controller;
        window.reset();
        delete poster;
        delete env;
    }
    // The tests share one window and controller, in any order: each starts from an empty
    // list and an empty chain.
    void SetUp() override
    {
        gen().onClearLibrary();
        gen().joinExports();
        chain().replaceChain ({}, false);
        window->set_toast_visible (false);
    }

    static GenerationController& gen() { return controller->generation(); }
    static ResultsList& results() { return controller->results(); }
    static ChainEditorController& chain() { return controller->chainEditor(); }

    /** Lists a result at the top without running a generation. */
    static void list (const std::string& title, GenerationResult record = {}, ui::ResultData row = {})
    {
        row.title = QString::fromStdString (title);
        record.outputPath = (env->tmp() / (title + ".wav")).string();
        results().add (std::move (row), record.outputPath, &record);
    }
    static std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (int i = 0; i < results().count(); ++i)
            out.push_back (results().rowAt (i)->title.toStdString());
        return out;
    }
    static std::vector<std::string> modules()
    {
        std::vector<std::string> out;
        for (const auto& item : chain().proChain())
            out.push_back (item.module);
        return out;
    }

    static inline ScratchEnvironment* env = nullptr;
    static inline ui::UiThreadPoster* poster = nullptr;
    static inline std::shared_ptr<MainWindow> window;
    static inline AppController* controller = nullptr;
};
} // namespace

TEST_F (Wiring, MenuUndoAndRedoStepThroughChainEditsAndClosedResultsAlike)
{
    list ("a");
    list ("b");
    window->invoke_pro_add_module ("paulstretch");
    ASSERT_EQ (modules(), std::vector<std::string> { "paulstretch" });
    window->invoke_close_result_clicked (0); // closes "b"
    ASSERT_EQ (titles(), std::vector<std::string> { "a" });

    // Undo walks back through the close, then the chain edit; redo comes forward again.
    EXPECT_TRUE (window->get_delete_undo_visible());
    window->invoke_menu_undo();
    EXPECT_EQ (titles(), (std::vector<std::string> { "b", "a" }));
    EXPECT_FALSE (window->get_delete_undo_visible()); // its offer is spent: no "Undo" for a listed result
    EXPECT_EQ (modules(), std::vector<std::string> { "paulstretch" });
    window->invoke_menu_undo();
    EXPECT_TRUE (modules().empty());
    window->invoke_menu_redo();
    EXPECT_EQ (modules(), std::vector<std::string> { "paulstretch" });
    window->invoke_menu_redo();
    EXPECT_EQ (titles(), std::vector<std::string> { "a" });

    // The banner's Undo takes its close out of the same history: the menu's Redo closes
    // it again, and a further Undo of the menu reaches the chain edit, not the close.
    window->invoke_close_result_clicked (0); // closes "a"
    EXPECT_TRUE (titles().empty());
    window->invoke_delete_undo_clicked();
    EXPECT_EQ (titles(), std::vector<std::string> { "a" });
    window->invoke_menu_redo();
    EXPECT_TRUE (titles().empty());
    window->invoke_menu_undo();
    EXPECT_EQ (titles(), std::vector<std::string> { "a" });

    // A cleared result leaves no step behind that would list its deleted file again.
    gen().onClearLibrary();
    gen().joinExports();
    int closedSteps = 0;
    chain().forEachClosedResult ([&] (const ClosedResultSnapshot& s) { closedSteps += s.row.title == "a"; });
    EXPECT_EQ (closedSteps, 0);
    window->invoke_menu_redo();
    EXPECT_TRUE (titles().empty());
    // "b" was closed before the clear and kept its file: it still comes back, then the edit.
    window->invoke_menu_undo();
    EXPECT_EQ (titles(), std::vector<std::string> { "b" });
    window->invoke_menu_undo();
    EXPECT_TRUE (modules().empty());
    EXPECT_EQ (titles(), std::vector<std::string> { "b" });
}

TEST_F (Wiring, LoadsAndGenerationsWaitForTheModuleTest)
{
    std::atomic<int> dialogs { 0 }; // the dialog runs off the UI thread
    controller->input().setOpenDialog ([&] (const std::string&, const std::atomic<bool>*) {
        ++dialogs;
        return std::optional<std::string>();
    });
    std::atomic<bool> release { false };
    std::atomic<bool> started { false };
    auto& settings = controller->settingsController();
    settings.setSelfTestForTesting ([&] (VanteloEngine*) {
        started = true;
        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        return 0;
    });
    window->set_has_input_file (true);
    window->invoke_test_modules();
    ASSERT_TRUE (processEventsUntil ([&] { return started.load(); }));

    const std::vector<std::pair<const char*, std::function<void()>>> actions {
        { "open file", [] { window->invoke_menu_open_file(); } },
        { "generate", [] { window->invoke_generate_clicked(); } },
        { "generate custom", [] { window->invoke_generate_pro_clicked(); } },
    };
    for (const auto& [what, act] : actions)
    {
        window->set_toast_visible (false);
        act();
        EXPECT_TRUE (window->get_toast_visible()) << what;
        EXPECT_EQ (window->get_toast_message(), "Please wait for the module test to finish.") << what;
        EXPECT_FALSE (window->get_is_generating()) << what;
    }
    EXPECT_EQ (dialogs, 0);

    release = true;
    ASSERT_TRUE (processEventsUntil ([&] { return ! settings.selfTestRunning(); }));
    window->set_toast_visible (false);
    window->invoke_menu_open_file();
    ASSERT_TRUE (processEventsUntil ([&] { return ! controller->fileDialog().isOpen(); }));
    EXPECT_EQ (dialogs, 1);
    EXPECT_FALSE (window->get_toast_visible());
    window->set_has_input_file (false);
}

TEST_F (Wiring, UseSeedReadsTheResultsRecord)
{
    // A Custom result whose seed text is its chain hash (no chain code): only the record
    // knows the chain that ran, the seed and the duration asked for.
    GenerationResult record;
    record.seed = 0x1234'5678'9abcULL;
    record.minutes = 7.0f;
    record.durationSeconds = 400.0f;
    ChainItem stretch, reverb;
    stretch.module = "paulstretch";
    reverb.module = "reverb";
    record.chain = { stretch, reverb };
    ui::ResultData row;
    row.seed_text = "4242";
    row.style_id = "custom";
    list ("custom", record, row);
    window->set_selected_mode (0);

    window->invoke_use_seed_clicked (0);
    EXPECT_EQ (modules(), (std::vector<std::string> { "paulstretch", "reverb" }));
    EXPECT_EQ (window->get_selected_mode(), 1);
    EXPECT_FLOAT_EQ (window->get_pro_duration(), 7.0f);
    EXPECT_EQ (window->get_pro_seed_text(), "4242");
    EXPECT_EQ (controller->seeds().replaySeed(), record.seed);
    EXPECT_EQ (controller->seeds().chainCodeSeed(), record.seed);

    // A row out of the list is ignored.
    window->invoke_use_seed_clicked (5);
    EXPECT_EQ (modules(), (std::vector<std::string> { "paulstretch", "reverb" }));
    controller->seeds().takeReplaySeed();
    window->set_selected_mode (0);
}

#pragma once
// The generation concern: Dreamscape and Custom runs with progress and cancel, the
// results list, saving, export, closing and clearing results.

namespace vantelo
{
class AppController;

class GenerationController
{
public:
    explicit GenerationController (AppController& app);
    ~GenerationController();
    GenerationController (const GenerationController&) = delete;
    GenerationController& operator= (const GenerationController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Start-up: creates the results model and hands it to the window. */
    void initResultsModel();
    void onGenerate();
    void onGeneratePro();
    void onCancel();
    void onExport (int row);
    /** The menu's export: the playing result, else the newest, else nothing. */
    void onMenuExport();
    bool isGenerating() const;
    int resultCount() const;
    /** Waits until a running result save has finished. */
    void awaitPendingSave();
    /** Shutdown: cancels a running generation and joins its thread. */
    void cancelAndJoinGeneration();
    /** Shutdown: joins the save thread. */
    void joinSave();
    /** Shutdown: waits for running exports. */
    void joinExports();

private:
    AppController& app;
};
} // namespace vantelo

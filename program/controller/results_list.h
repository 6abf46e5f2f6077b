#pragma once
// The results list: the window's result rows, each kept in step with its output file and
// its record; closing a result, with the banner's Undo and the shared undo history; the
// mark on the row being exported; emptying the list. What a generation adds and what
// happens to the files is the generation concern's. Everything here runs on the UI thread.

#include "controller/generation_result.h"
#include "main_window_views.h"
#include "record_model.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantelo
{
class ResultsList
{
public:
    /** What this concern tells the others, given when it is made: the playing and
        loading marks follow the rows. */
    struct Hooks
    {
        /** A row is about to be inserted at pos. */
        std::function<void (int pos)> rowInserted;
        /** The row is about to be removed (closed, or closed again by a redo). */
        std::function<void (int row)> rowClosing;
        /** Rows have moved or gone: the loading mark goes to its result's row. */
        std::function<void()> rowsChanged;
    };

    ResultsList (ui::ResultsWindow windowProps, Hooks hooks);
    ResultsList (const ResultsList&) = delete;
    ResultsList& operator= (const ResultsList&) = delete;

    /** Installs the handlers of the close buttons and the undo banner. */
    void connect();
    /** Start-up: creates the rows' model and hands it to the window. */
    void initModel();
    /** The shared undo history; without one, closes are kept in a history of the list's
        own (the banner's Undo works either way). */
    void setHistory (ClosedResultHistory* history);

    // --- reading and writing rows ---------------------------------------------------
    int count() const;
    /** The output path of a row; empty for a row out of range. */
    std::string pathAt (int row) const;
    /** The first row holding that output path, -1 when none. */
    int indexForPath (const std::string& path) const;
    const GenerationResult* recordAt (int row) const;
    std::optional<ui::ResultData> rowAt (int row) const;
    /** Writes a row back (the window's card follows); ignored out of range. */
    void setRow (int row, ui::ResultData data);
    /** The row's card shows its file as saved; ignored out of range. */
    void markSaved (int row);
    /** The row's result can no longer be played or saved (its file is gone or damaged, and
        its audio is not in memory): its card stops offering both, and why is kept for a
        later try; ignored out of range. */
    void markLost (int row, const std::string& why);
    /** The row's file was found holding its result again: it plays and saves again. */
    void markFound (int row);
    /** Why the row's result is lost; empty when it is not. */
    std::string lostReason (int row) const;
    /** Whether a failure shown names the result's file at path as unreadable or gone:
        no longer true once that file is found whole. */
    static bool failureNamesFile (const QString& message, const std::string& path);
    /** What a failure says after the cause of a lost result. */
    static constexpr const char* lostAdvice = ". Generate it again from its seed";
    /** The output path of every row, top first. */
    const std::vector<std::string>& paths() const { return resultPaths; }
    /** The files of the listed results and of the closed ones that Undo may bring back. */
    std::vector<std::string> heldPaths() const;

    // --- changing the list ----------------------------------------------------------
    /** Lists a result just made, on top: the newest first, whatever came back by an undo. */
    void add (ui::ResultData row, const std::string& path, const GenerationResult* record);
    /** Empties the list; closed results whose file was listed can no longer come back. */
    void clear();
    /** The row holding this file shows the exporting mark, wherever it moves; empty: none. */
    void setExportMark (const std::string& path);

    // --- closing --------------------------------------------------------------------
    void onCloseResult (int row);
    void onUndoCloseResult();
    void onDeleteUndoDismissed();
    /** The pointer entered (true) or left the undo strip or the header below it. While it
        is there the strip stays: hiding it would slide the header and the content up
        under the pointer, and a click aimed at Undo would land on what came up. Leaving
        starts the strip's full time again. */
    void onDeleteUndoHover (bool inside);
    /** Undo of a close: lists the result again in its place by when it was made, below every
        result made after it (made while it was closed, too) and above every one made before,
        so that the top row, the one marked "NEW", is always the result made last. */
    void restoreClosedResultSnapshot (const ClosedResultSnapshot& snapshot);
    /** Redo of a close: closes it again, found by its path; ignored when not listed. */
    void redeleteResultSnapshot (const ClosedResultSnapshot& snapshot);

private:
    /** A row without a record (one restored without) has none: later records stay in order. */
    void insertAt (int pos, ui::ResultData row, const std::string& path, const GenerationResult* record, uint64_t made);
    void remove (int row);
    void publishCounts();
    /** Brings the export mark to its result's current row. */
    void publishExportMark();
    ClosedResultHistory* closedHistory() const { return history != nullptr ? history : ownHistory.get(); }
    void showDeleteUndoBanner();
    void hideDeleteUndoBanner();

    ui::ResultsWindow window;
    Hooks use;

    // Lists kept in step: the window's rows, the output paths, the records, and when each
    // result was made (a count from 1, falling down the list: newest first).
    std::shared_ptr<ui::RecordModel<ui::ResultData>> resultsModel;
    std::vector<std::string> resultPaths;
    std::vector<GenerationResult> resultRecords;
    std::vector<uint64_t> resultsMade;
    uint64_t nextMade = 1; // never reset: a result closed before a clear keeps its place
    std::string exportMarkPath;
    std::map<std::string, std::string> lostReasons; // by output path

    ClosedResultHistory* history = nullptr;
    std::unique_ptr<ClosedResultHistory> ownHistory;
    uint64_t nextClosedResultId = 1;
    bool undoBannerVisible = false;
    bool undoBannerHovered = false;
    uint64_t undoBannerResultId = 0;
    QTimer undoBannerTimer;
};
} // namespace vantelo

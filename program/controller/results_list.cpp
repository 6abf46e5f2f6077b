/*
 * Holds the results as rows of a window model, newest first, with their paths, making numbers and
 * any generation records in vectors beside it. Insertions go through insertAt and single removals
 * through remove, which change the model and the vectors together, then republish counts and
 * marks. Closing a row first puts a snapshot of it in the closed-result history and shows a timed
 * undo banner; an undo takes that snapshot out again and places it by its making number. Rows
 * shift, so anything that must outlast a change is kept by path or id.
 */
#include "controller/results_list.h"

#include "controller/window_text.h"
#include "generation/result_files.h"
#include "shown_text.h"

#include <algorithm>
#include <functional>

namespace vantelo
{
ResultsList::ResultsList (ui::ResultsWindow windowProps, Hooks hooks) : window (windowProps), use (std::move (hooks))
{
    undoBannerTimer.setSingleShot (true);
    undoBannerTimer.setInterval (4000);
    QObject::connect (&undoBannerTimer, &QTimer::timeout, [this] { hideDeleteUndoBanner(); });
}

void ResultsList::connect()
{
    auto& w = window;
    w.on_close_result_clicked ([this] (int row) { onCloseResult (row); });
    w.on_delete_undo_clicked ([this] { onUndoCloseResult(); });
    w.on_delete_undo_dismissed ([this] { onDeleteUndoDismissed(); });
    w.on_delete_undo_hover ([this] (int inside) { onDeleteUndoHover (inside != 0); });
}

// Comes before the first insertAt, which uses the model unchecked. Until then count() is 0 and
// rowAt() gives nothing.
void ResultsList::initModel()
{
    resultsModel = std::make_shared<ui::RecordModel<ui::ResultData>>();
    window.set_results (resultsModel);
}

void ResultsList::setHistory (ClosedResultHistory* h)
{
    history = h;
}

// --- reading and writing rows --------------------------------------------------------

int ResultsList::count() const
{
    return resultsModel ? resultsModel->rowCount() : 0;
}

// A row out of range gives an empty path, which indexForPath turns into -1, so the two can be
// chained without a check.
std::string ResultsList::pathAt (int row) const
{
    return row >= 0 && row < int (resultPaths.size()) ? resultPaths[size_t (row)] : std::string();
}

int ResultsList::indexForPath (const std::string& path) const
{
    if (path.empty())
        return -1;
    const auto it = std::find (resultPaths.begin(), resultPaths.end(), path);
    return it == resultPaths.end() ? -1 : int (it - resultPaths.begin());
}

// The pointer leads into the vector, so it holds only until the next insertion or removal; copy
// the record to keep it longer.
const GenerationResult* ResultsList::recordAt (int row) const
{
    return row >= 0 && row < int (resultRecords.size()) ? &resultRecords[size_t (row)] : nullptr;
}

// Gives a copy: a change to it reaches the window only through setRow.
std::optional<ui::ResultData> ResultsList::rowAt (int row) const
{
    if (! resultsModel || row < 0 || row >= resultsModel->rowCount())
        return std::nullopt;
    return resultsModel->row (row);
}

void ResultsList::setRow (int row, ui::ResultData data)
{
    if (resultsModel)
        resultsModel->setRow (row, std::move (data));
}

void ResultsList::markSaved (int row)
{
    if (auto data = rowAt (row))
    {
        data->saved = true;
        setRow (row, std::move (*data));
    }
}

// A row of -1 is ignored, so a caller can pass what indexForPath returned. A repeated call
// replaces the reason but leaves the row alone, as it is already marked.
void ResultsList::markLost (int row, const std::string& why)
{
    auto data = rowAt (row);
    if (! data)
        return;
    lostReasons[pathAt (row)] = why;
    if (! data->lost)
    {
        data->lost = true;
        setRow (row, std::move (*data));
    }
}

void ResultsList::markFound (int row)
{
    auto data = rowAt (row);
    if (! data)
        return;
    lostReasons.erase (pathAt (row));
    if (data->lost)
    {
        data->lost = false;
        setRow (row, std::move (*data));
    }
}

bool ResultsList::failureNamesFile (const QString& message, const std::string& path)
{
    const QString named = ui::shownMessage (qs (resultFileNamed (path)));
    // The name must be followed by one of these, so a message about a longer name that merely
    // begins with this one does not match.
    for (const char* after : { " ", ":", "," })
        if (message.contains (named + QLatin1String (after)))
            return true;
    return false;
}

// Empty unless the row is marked lost at this moment, even if a reason is still stored for its
// path.
std::string ResultsList::lostReason (int row) const
{
    const auto it = lostReasons.find (pathAt (row));
    return it == lostReasons.end() || ! rowAt (row) || ! rowAt (row)->lost ? std::string() : it->second;
}

// Closed results count as held too, since an undo can bring their rows back with the same path.
std::vector<std::string> ResultsList::heldPaths() const
{
    std::vector<std::string> held = resultPaths;
    if (const ClosedResultHistory* h = closedHistory())
        h->forEachClosedResult ([&] (const ClosedResultSnapshot& s) { held.push_back (s.outputPath); });
    return held;
}

// --- changing the list ---------------------------------------------------------------

void ResultsList::add (ui::ResultData row, const std::string& path, const GenerationResult* record)
{
    insertAt (0, std::move (row), path, record, nextMade++);
}

void ResultsList::insertAt (int pos, ui::ResultData row, const std::string& path, const GenerationResult* record, uint64_t made)
{
    pos = std::clamp (pos, 0, count());
    // The hook hears of the position after clamping (7 in a list of 3 becomes 3) and before any
    // row has moved.
    use.rowInserted (pos);
    resultsModel->insertRow (pos, std::move (row));
    resultPaths.insert (resultPaths.begin() + std::min (pos, int (resultPaths.size())), path);
    if (record != nullptr)
        resultRecords.insert (resultRecords.begin() + std::min (pos, int (resultRecords.size())), *record);
    resultsMade.insert (resultsMade.begin() + pos, made);
    publishCounts();
}

// Leaves the lost reason in place: a closed row that comes back still carries its lost mark and
// needs it.
void ResultsList::remove (int row)
{
    resultsModel->removeRow (row);
    if (row < int (resultPaths.size()))
        resultPaths.erase (resultPaths.begin() + row);
    if (row < int (resultRecords.size()))
        resultRecords.erase (resultRecords.begin() + row);
    resultsMade.erase (resultsMade.begin() + row);
    publishCounts();
}

void ResultsList::clear()
{
    // Copied first because the paths are still needed after resultPaths is emptied, for the lost
    // reasons and the closed history.
    const std::vector<std::string> cleared = resultPaths;
    while (count() > 0)
        resultsModel->removeRow (count() - 1);
    resultPaths.clear();
    resultRecords.clear();
    resultsMade.clear();
    for (const auto& p : cleared)
        lostReasons.erase (p);
    publishCounts();

    // Closed results whose file goes now can no longer come back.
    if (ClosedResultHistory* h = closedHistory())
        h->dropClosedResults ([&] (const ClosedResultSnapshot& s) {
            return std::find (cleared.begin(), cleared.end(), s.outputPath) != cleared.end();
        });
}

void ResultsList::setExportMark (const std::string& path)
{
    exportMarkPath = path;
    publishExportMark();
}

void ResultsList::publishCounts()
{
    const int n = count();
    window.set_result_count (n);
    window.set_library_count (n);
    publishExportMark();
    use.rowsChanged();
}

void ResultsList::publishExportMark()
{
    // Looked up afresh after each change of rows: a new result on top moves the mark from 0 to 1.
    // While the exported row is closed this is -1, and the mark returns if the row does.
    window.set_exporting_result_index (exportMarkPath.empty() ? -1 : indexForPath (exportMarkPath));
}

// --- closing ---------------------------------------------------------------------------

void ResultsList::onCloseResult (int row)
{
    const auto data = rowAt (row);
    if (! data)
        return;
    ClosedResultSnapshot s;
    s.made = resultsMade[size_t (row)];
    s.row = *data;
    if (const GenerationResult* r = recordAt (row))
    {
        s.result = *r;
        s.hasResult = true;
    }
    s.outputPath = pathAt (row);
    s.id = nextClosedResultId++;
    undoBannerVisible = true;
    undoBannerResultId = s.id;
    // Without a history from setHistory, the list makes its own at the first close.
    if (history == nullptr && ! ownHistory)
        ownHistory = std::make_unique<ClosedResultStack>();
    closedHistory()->pushClosedResult (s);

    // Called while the row still exists, so the listener can read its path; after remove the same
    // number names the next row.
    use.rowClosing (row);
    remove (row);
    showDeleteUndoBanner();
}

void ResultsList::showDeleteUndoBanner()
{
    window.set_delete_undo_visible (true);
    if (undoBannerHovered)
        undoBannerTimer.stop();
    else
        undoBannerTimer.start();
}

void ResultsList::onDeleteUndoHover (bool inside)
{
    // Noted even while the banner is hidden, so that one appearing under the pointer does not
    // start its countdown. Leaving starts the full 4 seconds again.
    undoBannerHovered = inside;
    if (! undoBannerVisible)
        return;
    if (inside)
        undoBannerTimer.stop();
    else
        undoBannerTimer.start();
}

void ResultsList::hideDeleteUndoBanner()
{
    undoBannerTimer.stop();
    window.set_delete_undo_visible (false);
    undoBannerVisible = false;
}

void ResultsList::onDeleteUndoDismissed()
{
    hideDeleteUndoBanner();
}

void ResultsList::onUndoCloseResult()
{
    undoBannerTimer.stop();
    window.set_delete_undo_visible (false);
    if (! undoBannerVisible)
        return;
    // Cleared before the restore, which would otherwise hide the banner a second time.
    undoBannerVisible = false;
    ClosedResultHistory* h = closedHistory();
    if (h == nullptr)
        return;
    // The id is that of the latest close. If the history no longer has it, nothing comes back.
    if (auto s = h->takeClosedResult (undoBannerResultId))
        restoreClosedResultSnapshot (*s);
}

void ResultsList::restoreClosedResultSnapshot (const ClosedResultSnapshot& s)
{
    // Not where it was: a result made since (or one brought back) may lie above it now. The
    // list falls by when each was made, so its place is after every later result.
    const auto below = std::upper_bound (resultsMade.begin(), resultsMade.end(), s.made, std::greater<>());
    // With making numbers 5, 3, 1 and a snapshot made as 4, the first smaller number is 3, so the
    // row goes in at 1.
    insertAt (int (below - resultsMade.begin()), s.row, s.outputPath, s.hasResult ? &s.result : nullptr, s.made);
    // Brought back another way (the menu's Undo): the strip's offer is spent.
    if (undoBannerVisible && s.id == undoBannerResultId)
        hideDeleteUndoBanner();
}

// Takes no new snapshot and shows no banner, unlike onCloseResult. Does nothing when the result
// has no row.
void ResultsList::redeleteResultSnapshot (const ClosedResultSnapshot& s)
{
    // By path: after an undo and a newer result the old index names another row.
    const int row = indexForPath (s.outputPath);
    if (row < 0)
        return;
    use.rowClosing (row);
    remove (row);
}
} // namespace vantelo

// The generation concern's files: saving each new result, exporting, freeing the engine's
// output, clearing the library and the waits of shutdown.
#include "controller/generation_controller.h"

#include "controller/fitted_file_name.h"
#include "controller/results_list.h"
#include "controller/window_text.h"
#include "desktop/file_dialogs.h"
#include "generation/export_target.h"
#include "generation/heap_policy.h"
#include "generation/output_folder.h"
#include "threads/dialog_worker.h"
#include "model/export_formats.h"
#include "model/quoted_name.h"
#include "shown_text.h"
#include "store/app_settings.h"
#include "store/path_utf8.h"
#include "vantelo_engine.h"

#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace vantelo
{
namespace
{
/** Counts a save or export down when its work ends, however it ends. */
struct FileWorkDone
{
    std::atomic<int>& running;
    ~FileWorkDone() { --running; }
};
const char* const saveFailedMessage = "Failed to save audio file. Check available disk space.";
const char* const exportFailedMessage = "Failed to export file";
const char* const unsavedInMemoryMessage = "The result is kept in memory until the next generation: Save it to a disk with room";
const char* const unsavedElsewhereMessage = "The result is kept in memory until the next generation: Save it to another folder";

/** What Clear Library Data kept: the first file and why, and how many more. */
std::string keptFilesText (const std::vector<std::string>& kept)
{
    std::string text = "Kept in the output folder: " + kept.front();
    if (kept.size() > 1)
        text += ", and " + std::to_string (kept.size() - 1) + (kept.size() == 2 ? " other file" : " other files");
    return text;
}

/** Why a result of wavBytes cannot be saved under the process's file-size limit
        (ulimit -f): saving it to any disk fails the same way. Empty without such a limit. */
std::string fileSizeLimitReason (uint64_t wavBytes)
{
    rlimit limit {};
    constexpr uint64_t headerRoom = 64 * 1024;
    if (::getrlimit (RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || wavBytes + headerRoom <= limit.rlim_cur)
        return {};
    const auto megabytes = [] (uint64_t bytes) { return std::to_string ((bytes + (1u << 20) - 1) >> 20); };
    return "it is " + megabytes (wavBytes) + " MB, more than the file-size limit of " + std::to_string (limit.rlim_cur >> 20)
        + " MB set for this program (ulimit -f)";
}
} // namespace

void GenerationController::startSave (const std::string& path, uint64_t bytes)
{
    auto done = saves.begin (path);
    auto poster = uiPoster;
    auto id = std::make_shared<uint64_t> (0);
    ++fileWork;
    *id = saveThreads.start ([this, path, bytes, done, poster, id] {
        int rc = -1;
        std::optional<OutputFolder::Refusal> refusal;
        int savedFile = -1; // the file the save put in place, read for its fingerprint
        {
            FileWorkDone ending { fileWork };
            // Whether the folder can take the file is asked here, off the UI thread: it
            // may wait for another instance's start-up clean-up to end.
            if (const std::string limited = fileSizeLimitReason (bytes); ! limited.empty())
                refusal = OutputFolder::Refusal { false, limited };
            else if (! abandoning.load())
                refusal = outputFolder.saveRefusal (bytes);
            std::lock_guard<std::mutex> lock (engineAccess.lock());
            if (! refusal && ! abandoning.load())
            {
                // The result takes its name only where its own empty file or nothing is:
                // a file of another instance's there stays as it is.
                int error = 0;
                std::string refused;
                const bool saved = saveEngineOutputVia (
                    engineAccess.handle(),
                    path,
                    [this, &path] (const std::string& staged, const std::string& to) {
                        return outputFolder.placeResult (staged, path, to);
                    },
                    [&savedFile] (int fd) { savedFile = ::fcntl (fd, F_DUPFD_CLOEXEC, 0); },
                    error,
                    &refused);
                rc = saved ? 0 : -1;
                if (! saved)
                {
                    // Only a disk without room gets the usual advice; a quota, a file-size
                    // limit, a folder removed meanwhile, memory that ran out or another file
                    // that took the name is named.
                    const bool engineFailed = error == 0 && *vantelo_last_failure() != '\0';
                    std::string cause = fileErrorText (error);
                    if (error == EEXIST)
                        cause = "another file has taken this name";
                    else if (engineFailed)
                        cause = engineWriteFailureText (VANTELO_ERROR_INTERNAL);
                    refusal = OutputFolder::Refusal { ! engineFailed && (error == ENOSPC || error == 0),
                                                      refused.empty() ? quotedName (path) + ": " + cause : refused };
                }
            }
        }
        // Its samples are read once the engine is free again, before any export may read
        // the file.
        if (savedFile >= 0)
        {
            resultFiles.written (path, savedFile);
            ::close (savedFile);
        }
        // A result not written keeps its audio in memory and no file: its name is given up.
        if (rc != 0)
            outputFolder.releaseName (path);
        done->set_value (rc == 0);
        // The id is read on the UI thread, after start() has stored it.
        poster.post ([this, path, rc, refusal, id] {
            saveThreads.join (*id);
            if (refusal)
                reportUnsaved (*refusal);
            if (! generating.load())
                use.releaseDecision (path, rc == 0);
        });
    });
    if (*id == 0)
    {
        // No thread for the save: the result stays in memory, as after a failed write.
        --fileWork;
        outputFolder.releaseName (path);
        done->set_value (false);
        reportUnsaved (OutputFolder::Refusal { false, "no thread could be started to write it" });
        if (! generating.load())
            use.releaseDecision (path, false);
    }
}

void GenerationController::reportUnsaved (const OutputFolder::Refusal& why)
{
    // Only a disk without room gets the usual advice; any other cause is named.
    const std::string message = why.noRoom ? std::string (saveFailedMessage) : "Failed to save audio file: " + why.reason;
    std::fprintf (stderr, "[Vantelo] Failed to save audio file: %s\n", loggedText (why.reason).c_str());
    saveFailureShown = ui::shownMessage (qs (message));
    showError (saveFailureShown);
    toast (why.noRoom ? unsavedInMemoryMessage : unsavedElsewhereMessage, ToastKind::warning);
}

void GenerationController::freeEngineOutput()
{
    if (engineAccess.handle() == nullptr)
        return;
    auto done = std::make_shared<std::promise<void>>();
    engineRelease = done->get_future().share();
    auto poster = uiPoster;
    auto id = std::make_shared<uint64_t> (0);
    *id = exportThreads.start ([this, done, poster, id] {
        {
            std::lock_guard<std::mutex> lock (engineAccess.lock());
            vantelo_clear_output_buffer (engineAccess.handle());
            ++outputEpoch;
        }
        done->set_value();
        // The output and the chain's buffers are gone: give their pages back.
        heap::releaseFreeMemory();
        poster.post ([this, id] { exportThreads.join (*id); });
    });
    if (*id == 0)
        done->set_value(); // the next run clears the buffer before it starts
}

void GenerationController::awaitPendingSave()
{
    for (const auto& path : saves.runningPaths())
        PendingSaves::await (saves.of (path));
}

bool GenerationController::finishFileWork (std::chrono::milliseconds budget)
{
    using Clock = std::chrono::steady_clock;
    const auto settled = [this] (Clock::time_point deadline) {
        while (fileWork.load() > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return fileWork.load() == 0;
    };
    if (settled (Clock::now() + budget))
        return true;
    // Too slow to wait for: whatever is still being written is dropped, and the files at
    // its destinations stay as they were.
    abandoning.store (true);
    abandonFileWork();
    std::fputs ("[Vantelo] A save or export could not finish in time and was discarded\n", stderr);
    // A job that passed its start check just before the flag was set makes its temporary
    // file after that sweep: sweep again until every job has ended, or it would write its
    // destination after all.
    const auto deadline = Clock::now() + std::chrono::seconds (2);
    while (fileWork.load() > 0 && Clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        abandonFileWork();
    }
    return fileWork.load() == 0;
}

void GenerationController::joinSave()
{
    saveThreads.joinAll();
}

void GenerationController::joinExports()
{
    exportThreads.joinAll();
}

// --- export ----------------------------------------------------------------------------

std::vector<std::string> GenerationController::heldPaths() const
{
    std::vector<std::string> held = results.heldPaths();
    for (const auto& path : saves.runningPaths())
        held.push_back (path);
    for (const auto& [id, e] : runningExports)
        held.push_back (e.target);
    // What the program reads as its input: the user's recording (also while a crop of it
    // is in use) and the crop.
    if (sources.input)
        held.push_back (sources.input().path);
    for (const auto& p : use.inputFilesInUse())
        held.push_back (p);
    return held;
}

void GenerationController::onExport (int row)
{
    if (row < 0 || row >= int (results.paths().size()))
        return;
    auto& settings = preferences;
    const ExportFormat format = settings.exportFormat;
    const int bits = int (settings.exportBitDepth);
    const std::string src = results.paths()[size_t (row)];
    // A card whose file was found without the result's audio (the menu's Save reaches it)
    // is looked at again: a file put back is exported, one still without it is named.
    if (const std::string lost = results.lostReason (row); ! lost.empty())
    {
        const auto file = resultFiles.find (src);
        if (! file || ! file->identity)
            return reportExportFailure ({}, (std::string (exportFailedMessage) + ": " + lost + ResultsList::lostAdvice).c_str());
        const auto again = openLibraryFile (src, *file, LibraryCheck::header);
        if (again.fd < 0)
            return again.gone ? reportLostResult (src, again.damage + ", and the result is no longer in memory")
                              : reportExportFailure (again.damage);
        ::close (again.fd);
    }
    // One export of a result at a time, copy or conversion.
    for (const auto& [id, e] : runningExports)
        if (e.source == src)
            return;

    const auto rowData = results.rowAt (row);
    // The title starts with the input's name, whose controls would act on a dialog's drawing
    // of the offered name (one that seems to end in ".exe"): the offer leaves them out.
    const std::string title = rowData ? ui::offeredFileName (rowData->title).toStdString() : std::string ("result");
    // A long input name would make the title too long for a file name: the input's part
    // gives way, the style and number that tell results apart stay.
    const std::string tail = rowData ? rowData->title_tail.toStdString() : std::string();
    const size_t headBytes = title.ends_with (tail) ? title.size() - tail.size() : title.size();
    const std::string suggested = fittedFileName (title.substr (0, headBytes),
                                                  title.substr (headBytes) + "." + ExportFormats::extension (format));
    // The window keeps painting while the dialog is up; the answer is taken in
    // exportChosen, which finds the result again by its file.
    fileDialog.start ([suggested, format, folder = settings.lastExportDir] (
                          const std::atomic<bool>& stop) { return FileDialogs::saveAudioFile (suggested, format, folder, &stop); },
                      uiPoster,
                      [this, src, format, bits] (const DialogWorker::Answer& chosen) {
                          if (chosen)
                              exportChosen (src, *chosen, format, bits);
                      });
}

void GenerationController::exportChosen (const std::string& src, const std::string& dst, ExportFormat format, int bits)
{
    // The result may have been deleted, or its export started, while the dialog was up.
    if (results.indexForPath (src) < 0)
        return reportExportFailure ("the result was removed from the list");
    for (const auto& [id, e] : runningExports)
        if (e.source == src)
            return reportExportFailure ("this result is being saved already");
    use.rememberExportFolder (pathToUtf8 (utf8ToPath (dst).parent_path()));

    // Never write over a file the program holds: the source, another result's file, a
    // file being saved, another export's target, or the input and its crop.
    if (! exportTargetAllowed (src, dst, heldPaths()))
        return reportExportFailure (quotedName (dst) + ": the program still uses this file");
    // Nor over a result of another instance's, which shares the output folder.
    if (const auto target = utf8ToPath (dst); OutputFolder::isResultFileName (pathToUtf8 (target.filename())))
    {
        std::error_code ec;
        if (std::filesystem::equivalent (target.parent_path(), utf8ToPath (outputFolder.directory()), ec))
            return reportExportFailure (quotedName (dst) + ": it is a result file of the program's output folder");
    }
    if (const auto refusal = targetRefusal (dst); ! refusal.empty())
        return reportExportFailure (refusal);

    const bool conversion = ! (format == ExportFormat::wav && bits == 24);
    const auto save = saves.of (src);
    // A result whose file could not be written is exported from memory, while the
    // engine's output still holds it.
    const uint64_t memoryEpoch = src == memoryResultPath ? memoryResultEpoch : 0;
    auto poster = uiPoster;
    auto id = std::make_shared<uint64_t> (0);
    ++fileWork;
    *id = exportThreads.start ([this, src, dst, format, bits, save, memoryEpoch, poster, id] {
        bool ok = false, lost = false, fromMemory = false, found = false;
        std::string why;
        {
            FileWorkDone ending { fileWork };
            // A result still being saved is exported once its save has ended.
            const bool written = PendingSaves::await (save);
            if (abandoning.load())
                why = "the program is ending";
            else
            {
                ExportSource from = openExportSource (src, written);
                if (from.fd >= 0)
                {
                    const auto exported = exportLibraryFile (
                        from.fd, src, from.file ? &*from.file : nullptr, dst, int (format), bits);
                    ::close (from.fd);
                    from.fd = -1;
                    ok = exported.ok;
                    found = ok && from.file;
                    if (! exported.why.empty())
                        why = exported.why;
                    // The file lost the result's audio while it was read: as if found so.
                    if (exported.sourceDamaged)
                    {
                        from.damage = exported.why;
                        from.gone = true;
                    }
                    else if (! ok)
                        from.damage.clear();
                }
                if (! ok && ! from.damage.empty())
                {
                    // No file stands for the result: while the engine's output still
                    // holds it, the export is written from there.
                    std::lock_guard<std::mutex> lock (engineAccess.lock());
                    fromMemory = memoryEpoch != 0 && outputEpoch.load() == memoryEpoch;
                    // A file that cannot be read now but may later is no lost result.
                    lost = ! fromMemory && (from.gone || ! written);
                    if (fromMemory)
                    {
                        if (written)
                            std::fprintf (
                                stderr, "[Vantelo] %s; the export is written from memory\n", loggedText (from.damage).c_str());
                        ok = writeEngineOutput (engineAccess.handle(), dst, int (format), bits, &why);
                    }
                    else if (! lost)
                        why = from.damage;
                    else
                        why = written ? from.damage + ", and the result is no longer in memory"
                                      : "this result could not be saved and is no longer in memory";
                }
            }
        }
        poster.post ([this, src, ok, lost, fromMemory, found, why, id] {
            exportThreads.join (*id);
            runningExports.erase (*id);
            if (markedExportId == *id)
            {
                markedExportId = 0;
                results.setExportMark ({});
            }
            if (! ok)
            {
                if (lost)
                    reportLostResult (src, why);
                else
                    reportExportFailure (why);
                return;
            }
            // Its file held the result's audio after all: the card offers it again.
            if (found)
                results.markFound (results.indexForPath (src));
            results.markSaved (results.indexForPath (src));
            // A success clears the failure an earlier Save put up, the save's own failure
            // once the result is kept after all, and one that said its file was unreadable
            // or gone.
            const QString shown = shared.errorMessage();
            if ((! exportFailureShown.isEmpty() && shown == exportFailureShown)
                || (fromMemory && ! saveFailureShown.isEmpty() && shown == saveFailureShown)
                || (found && ResultsList::failureNamesFile (shown, src)))
                showError ("");
        });
    });
    runningExports[*id] = { src, dst, conversion };
    if (*id == 0)
    {
        --fileWork;
        showError (exportFailedMessage); // the reason went out with the failed start
        return;
    }
    if (conversion)
    {
        markedExportId = *id;
        results.setExportMark (src);
    }
}

GenerationController::ExportSource GenerationController::openExportSource (const std::string& src, bool written) const
{
    ExportSource from;
    from.file = resultFiles.find (src);
    if (! written)
        from.damage = "this result could not be saved";
    else if (from.file)
    {
        // The library file stands for the result only while it holds the result's audio:
        // its header is looked at here, its samples as the export reads them.
        auto library = openLibraryFile (src, *from.file, LibraryCheck::header);
        from.fd = library.fd;
        from.damage = std::move (library.damage);
        from.gone = library.gone;
    }
    else if ((from.fd = ::open (src.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
        from.damage = quotedName (src) + ": " + fileErrorText (errno);
    return from;
}

void GenerationController::reportLostResult (const std::string& path, const std::string& cause)
{
    results.markLost (results.indexForPath (path), cause);
    reportExportFailure ({}, (std::string (exportFailedMessage) + ": " + cause + ResultsList::lostAdvice).c_str());
}

void GenerationController::reportExportFailure (const std::string& cause, const char* message)
{
    const std::string text = message != nullptr
        ? std::string (message)
        : std::string (exportFailedMessage) + ": " + (cause.empty() ? "the file could not be written" : cause);
    std::fprintf (stderr, "[Vantelo] %s\n", loggedText (text).c_str());
    exportFailureShown = ui::shownMessage (qs (text));
    showError (exportFailureShown);
}

void GenerationController::onMenuExport()
{
    const int playing = use.playingIndex();
    if (playing >= 0)
        onExport (playing);
    else if (results.count() > 0)
        onExport (0);
}

// --- clearing --------------------------------------------------------------------------

void GenerationController::onClearLibrary()
{
    // The settings panel offers no Clear while a run goes; a call that comes anyway is
    // told why nothing happened.
    if (generating.load())
    {
        toast (QStringLiteral ("Please wait for the current generation to finish."), ToastKind::warning);
        return;
    }
    const std::vector<std::string> cleared = results.paths();
    // The engine's buffer is freed now only when no save still reads it; otherwise the
    // save's release decision frees it.
    use.clearing (! saves.anyRunning());
    results.clear();

    // The files go on a worker, each once its save is done: only files in the output
    // folder, never what a link points to, and each judged as Play and export judge it:
    // the file that holds the result's audio goes (also a copy put back in its place);
    // anything else there stays, and is named.
    std::vector<std::pair<std::string, std::shared_future<bool>>> files;
    for (const auto& p : cleared)
        files.emplace_back (p, saves.of (p));
    const auto folder = utf8ToPath (outputFolder.directory());
    auto poster = uiPoster;
    auto id = std::make_shared<uint64_t> (0);
    *id = exportThreads.start ([files, folder, poster, id, this] {
        std::vector<std::string> kept;
        for (const auto& [p, save] : files)
        {
            PendingSaves::await (save);
            const auto path = utf8ToPath (p);
            const auto file = resultFiles.find (p);
            resultFiles.forget (p);
            std::error_code ec;
            if (! std::filesystem::equivalent (path.parent_path(), folder, ec) || ec)
                continue;
            if (! file || ! file->identity)
            {
                // No save wrote it: only the empty file that held its name goes.
                outputFolder.releaseName (p);
                continue;
            }
            if (std::string why = removeLibraryFile (p, *file); ! why.empty())
            {
                std::fprintf (stderr, "[Vantelo] %s; it is kept\n", loggedText (why).c_str());
                kept.push_back (std::move (why));
            }
        }
        poster.post ([this, id, kept] {
            exportThreads.join (*id);
            if (! kept.empty())
                toast (qs (keptFilesText (kept)), ToastKind::warning);
        });
    });
    heapReleaseTimer.start();
}
} // namespace vantelo

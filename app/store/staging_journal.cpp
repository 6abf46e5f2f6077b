#include "store/staging_journal.h"

#include "store/region_crop.h"
#include "vantelo/staged_file.h"
#include "vantelo_engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace vantelo
{
namespace
{
    std::atomic<StagingJournal*> installed { nullptr };
    constexpr const char* noteSuffix = ".staged";

    bool writeAll (int fd, const std::string& text)
    {
        size_t done = 0;
        while (done < text.size())
        {
            const ssize_t n = ::write (fd, text.data() + done, text.size() - done);
            if (n <= 0)
                return false;
            done += size_t (n);
        }
        return true;
    }

    std::string readAll (int fd)
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read (fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
            text.append (buffer, size_t (n));
        return text;
    }

    void engineHook (const char* stagedPath, int begin, void*)
    {
        if (stagedPath == nullptr)
            return;
        if (begin != 0)
            StagingJournal::noteBegin (stagedPath);
        else
            StagingJournal::noteEnd (stagedPath);
    }
} // namespace

StagingJournal::StagingJournal (std::string f) : folder (std::move (f)) {}

StagingJournal::~StagingJournal()
{
    StagingJournal* self = this;
    installed.compare_exchange_strong (self, nullptr);
    std::lock_guard<std::mutex> lock (mutex);
    for (auto& [staged, note] : open)
        ::close (note.first);
}

bool StagingJournal::begin (const std::string& stagedPath)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    fs::create_directories (fs::path (folder).parent_path(), ec);
    if (! vantelo_crop::makePrivateDirectory (folder))
        return false;
    std::lock_guard<std::mutex> lock (mutex);
    const std::string stem = folder + "/" + std::to_string (::getpid()) + "-" + std::to_string (++counter);
    const std::string draft = stem + ".draft", note = stem + noteSuffix;
    // Written and locked under a draft name first: a start that sweeps meanwhile never
    // takes a half-written note for an abandoned one.
    const int fd = ::open (draft.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock (fd, LOCK_EX) != 0 || ! writeAll (fd, stagedPath) || ::fsync (fd) != 0 || ::rename (draft.c_str(), note.c_str()) != 0)
    {
        ::close (fd);
        ::unlink (draft.c_str());
        return false;
    }
    open[stagedPath] = { fd, note };
    return true;
}

void StagingJournal::end (const std::string& stagedPath)
{
    std::lock_guard<std::mutex> lock (mutex);
    const auto it = open.find (stagedPath);
    if (it == open.end())
        return;
    ::unlink (it->second.second.c_str());
    ::close (it->second.first);
    open.erase (it);
}

int StagingJournal::removeAbandoned (std::FILE* log)
{
    std::error_code ec;
    fs::directory_iterator it (folder, ec), endOfFolder;
    int removed = 0;
    for (; ! ec && it != endOfFolder; it.increment (ec))
    {
        const std::string note = it->path().string();
        const bool isNote = note.size() > 7 && note.compare (note.size() - 7, 7, noteSuffix) == 0;
        const bool isDraft = note.size() > 6 && note.compare (note.size() - 6, 6, ".draft") == 0;
        if (! isNote && ! isDraft)
            continue;
        const int fd = ::open (note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (fd);  // its write is still under way in a running instance
            continue;
        }
        const std::string staged = isNote ? readAll (fd) : std::string();
        struct stat st {};
        // Only a regular file (never a link) with a temporary file's name is removed.
        if (! staged.empty() && ! stagedTargetName (fs::path (staged).filename().string()).empty() && ::lstat (staged.c_str(), &st) == 0
            && S_ISREG (st.st_mode) && ::unlink (staged.c_str()) == 0)
            ++removed;
        ::unlink (note.c_str());
        ::close (fd);
    }
    if (removed != 0)
        std::fprintf (log, "[Vantelo] Removed %d temporary file(s) of interrupted saves\n", removed);
    return removed;
}

void StagingJournal::install (StagingJournal* journal)
{
    installed.store (journal);
    vantelo_set_staging_hook (journal != nullptr ? engineHook : nullptr, nullptr);
}

bool StagingJournal::noteBegin (const std::string& stagedPath)
{
    StagingJournal* journal = installed.load();
    return journal != nullptr && journal->begin (stagedPath);
}

void StagingJournal::noteEnd (const std::string& stagedPath)
{
    if (StagingJournal* journal = installed.load())
        journal->end (stagedPath);
}

int StagingJournal::createNotedFile (const std::string& prefix, std::string& path)
{
    return createStagedName (prefix, path, [] (const std::string& staged, bool begin) {
        if (begin)
            noteBegin (staged);
        else
            noteEnd (staged);
    });
}

std::string StagingJournal::stagedTargetName (const std::string& name)
{
    constexpr size_t randomLength = kStagedNameRandomLength;
    if (name.size() < 2 + randomLength || name[0] != '.')
        return {};
    const std::string tail = name.substr (name.size() - randomLength);
    if (! std::all_of (tail.begin(), tail.end(), [] (char c) { return std::isalnum (static_cast<unsigned char> (c)) != 0; }))
        return {};
    const std::string rest = name.substr (1, name.size() - 1 - randomLength);
    for (const std::string marker : { ".vantelo-", "." })
        if (rest.size() > marker.size() && rest.compare (rest.size() - marker.size(), marker.size(), marker) == 0)
            return rest.substr (0, rest.size() - marker.size());
    return {};
}
} // namespace vantelo

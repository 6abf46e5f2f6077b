// Fails a test that leaves a process-wide setting changed for the tests after it: the
// environment, the current folder, the file-creation mask, every resource limit, the
// handling and the main thread's blocking of every signal, the C and C++ locales, the
// standard streams' format (flags such as std::hex, precision, width, fill) and locales, the
// main thread's CPU affinity, an interval timer left armed (alarm), the main thread's
// floating-point mode (rounding, traps, flush-to-zero and denormals-are-zero),
// threads still running (whatever their names, but for the threads the libraries keep
// between their uses, known by the names they give them), child processes not yet reaped
// (running or ended), the open descriptors (but for the wake-ups of event loops, each one
// thread's), files left anywhere under HOME, TMPDIR, the runtime or the cache folder (but for
// what Qt, fontconfig and Mesa keep in the cache between uses), files and folders under HOME, TMPDIR or the runtime folder that were there before the test
// and are gone after it, in a program that links Qt Qt's process-wide defaults
// (support/left_behind_qt.cpp, support/left_behind_gui.cpp), and in one that links the engine
// its staging hook (support/left_behind_engine.cpp). It does not see a file left in the
// current folder (the build's, shared with other programs), a file changed in place, a
// setting of a thread other than the main one, a thread that names itself like a library's
// kept thread, nor the state a library keeps that it does not show. The test programs run as one process in a shuffled order, so
// such a test would otherwise fail (or pass) some other test, depending on the order; here
// the test that changed the setting is the one that fails, in any order. A test gives back
// what it changes through the guards of support/scoped_settings.h; after a leak is
// reported what can be put back safely is (the environment, folder, mask, limits, signals,
// locales, floating-point mode, Qt's defaults, the files left), so that it fails no other
// test. Threads, child processes and descriptors are not touched: they may belong to
// something still running.
//
// Before the first test each program gets a HOME and a TMPDIR of its own (so that whatever
// lands there is its own, and nothing reaches the user's folders) and a fixed locale (so that
// no test depends on the user's: the application object's start takes the locale from the
// environment).

#include "support/program_life.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fenv.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <chrono>
#include <clocale>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <locale>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

// Qt's process-wide defaults, by name, and their putting back: defined by
// support/left_behind_qt.cpp in the programs that link Qt, null in the others; the engine's
// the same, by support/left_behind_engine.cpp in the programs that link it.
[[gnu::weak]] std::map<std::string, std::string> qtDefaultsNow();
[[gnu::weak]] void putBackQtDefaults (const std::map<std::string, std::string>& was);
[[gnu::weak]] std::map<std::string, std::string> engineDefaultsNow();
[[gnu::weak]] void putBackEngineDefaults (const std::map<std::string, std::string>& was);
// Qt GUI's (the layout direction, the fonts), by support/left_behind_gui.cpp in the programs
// that link it.
[[gnu::weak]] std::map<std::string, std::string> guiDefaultsNow();
[[gnu::weak]] void putBackGuiDefaults (const std::map<std::string, std::string>& was);

namespace
{
/** The names in a folder (without "." and ".."); empty when it cannot be read. */
std::set<std::string> entriesOf (const std::string& folder)
{
    std::set<std::string> names;
    if (folder.empty())
        return names;
    if (DIR* d = opendir (folder.c_str()))
    {
        while (const dirent* e = readdir (d))
            if (std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0)
                names.insert (e->d_name);
        closedir (d);
    }
    return names;
}

/** Every path under a folder, relative to it (folders too, so that an empty one left behind
    counts); links are not followed. Empty when the folder cannot be read. */
std::set<std::string> pathsUnder (const std::string& folder)
{
    std::set<std::string> paths;
    if (folder.empty())
        return paths;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::recursive_directory_iterator it (folder, fs::directory_options::skip_permission_denied, ec), end; ! ec && it != end;
         it.increment (ec))
        paths.insert (it->path().lexically_relative (folder).string());
    return paths;
}

/** What the libraries keep in the cache folder between uses, for the program's life: Qt's
    compiled QML and shaders, fontconfig's and Mesa's caches. */
bool librarysCache (const std::string& folder, const std::string& relative)
{
    // The folders the libraries make for their files (the program's own, by its name) are
    // theirs too: only a file in the cache is a test's.
    if (std::error_code ec; std::filesystem::is_directory (std::filesystem::path (folder) / relative, ec))
        return true;
    return relative.find ("qmlcache") != std::string::npos || relative.find ("_qt_QGfxShaderBuilder") != std::string::npos
        || relative.find ("qtpipelinecache") != std::string::npos || relative.starts_with ("fontconfig")
        || relative.starts_with ("mesa_shader_cache");
}

/** The floating-point mode of the calling thread: the SSE control word without its status
    flags and the x87 control word where there are both, else the rounding and the traps. */
struct FloatMode
{
    unsigned sse = 0, x87 = 0;
    int rounding = 0, traps = 0;

    static FloatMode now()
    {
        FloatMode m;
#if defined(__SSE__) || defined(__x86_64__)
        m.sse = _mm_getcsr() & ~0x3fu;
        unsigned short word = 0;
        asm volatile("fnstcw %0" : "=m"(word));
        m.x87 = word;
#endif
        m.rounding = fegetround();
        m.traps = fegetexcept();
        return m;
    }
    void putBack() const
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr (sse | (_mm_getcsr() & 0x3fu));
        const unsigned short word = static_cast<unsigned short> (x87);
        asm volatile("fldcw %0" : : "m"(word));
#else
        fesetround (rounding);
        fedisableexcept (FE_ALL_EXCEPT);
        feenableexcept (traps);
#endif
    }
    bool operator== (const FloatMode&) const = default;
    std::string text() const
    {
        char out[96];
        std::snprintf (
            out, sizeof (out), "MXCSR %#x, x87 %#x, rounding %#x, traps %#x", sse, x87, unsigned (rounding), unsigned (traps));
        return out;
    }
};

/** Children that fixtures keep for the program's life, by id. */
std::set<std::string>& childrenKeptForLife()
{
    static std::set<std::string> kept;
    return kept;
}

/** The process's children not yet reaped, running or ended, by id: the name each carries. */
std::map<std::string, std::string> childrenOf (pid_t parent)
{
    std::map<std::string, std::string> children;
    for (const auto& pid : entriesOf ("/proc"))
    {
        if (pid.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        std::ifstream in ("/proc/" + pid + "/stat");
        std::string stat;
        std::getline (in, stat);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto open = stat.find ('('), close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf (stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
            children[pid] = stat.substr (open + 1, close - open - 1) + (state == 'Z' ? ", ended, not reaped" : ", running");
    }
    return children;
}

/** An open descriptor: what it is (the file it was opened on, by device and inode, and
    for an anonymous one its kind, as all of them share one inode) and the path it shows. */
struct Descriptor
{
    std::string identity, what;
};

/** The open descriptors (the listing's own left out). Compared by identity, never by path:
    a descriptor the program inherited names its file "(deleted)" once another process
    replaces that file, and it is still the one it was. */
std::map<int, Descriptor> openDescriptors()
{
    std::map<int, Descriptor> open;
    DIR* d = opendir ("/proc/self/fd");
    if (d == nullptr)
        return open;
    const int own = dirfd (d);
    while (const dirent* e = readdir (d))
    {
        if (e->d_name[0] == '.')
            continue;
        const int fd = std::atoi (e->d_name);
        if (fd == own)
            continue;
        char target[4096];
        const ssize_t n = readlinkat (own, e->d_name, target, sizeof (target) - 1);
        Descriptor& seen = open[fd];
        seen.what = n > 0 ? std::string (target, size_t (n)) : "?";
        struct stat st
        {};
        seen.identity = fstat (fd, &st) == 0 ? std::to_string (st.st_dev) + ":" + std::to_string (st.st_ino) : "?";
        if (seen.what.starts_with ("anon_inode:"))
            seen.identity += " " + seen.what;
    }
    closedir (d);
    return open;
}

/** Whether a thread is one a library starts when first used and keeps between its uses, for
    the program's life or until it expires unused: Qt's pool, event and loader threads, GLib's
    and D-Bus's, Mesa's renderers, the sound server's. Known by the names the libraries give
    them (cut at 15 bytes); every other thread that outlives its test is the test's,
    whatever it named itself. */
bool librarysThread (const std::string& threadName)
{
    static const std::vector<std::string_view> kept {
        "Thread (pooled)", "QQmlThread", "QDBusConnection", "QXcbEventQueue", "gmain", "gdbus", "dconf worker", "llvmpipe-",
    };
    for (const auto& name : kept)
        if (std::string_view (threadName).starts_with (name))
            return true;
    return false;
}

/** Each standard stream's format: what a later `std::cout << x` reads. */
std::string formatOf (const std::ostream& stream)
{
    char text[96];
    std::snprintf (text,
                   sizeof (text),
                   "flags %#x, precision %ld, width %ld, fill '%c'",
                   unsigned (stream.flags()),
                   long (stream.precision()),
                   long (stream.width()),
                   stream.fill());
    return text;
}

/** The CPUs the calling thread may run on, as "0-3,6": the engine counts its cores by them. */
std::string cpuAffinity (const cpu_set_t& set)
{
    std::string text;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    {
        if (! CPU_ISSET (cpu, &set))
            continue;
        int last = cpu;
        while (last + 1 < CPU_SETSIZE && CPU_ISSET (last + 1, &set))
            ++last;
        text += (text.empty() ? "" : ",") + std::to_string (cpu) + (last > cpu ? "-" + std::to_string (last) : "");
        cpu = last;
    }
    return text;
}

/** The process's interval timers (alarm() arms the real one), by name: whether each is
    armed, and its interval. What is left of one armed changes by itself and is not told. */
std::vector<std::pair<const char*, int>> intervalTimers()
{
    return { { "real-time (alarm)", ITIMER_REAL }, { "virtual", ITIMER_VIRTUAL }, { "profiling", ITIMER_PROF } };
}
std::string timerText (const itimerval& t)
{
    if (t.it_value.tv_sec == 0 && t.it_value.tv_usec == 0)
        return "off";
    if (t.it_interval.tv_sec == 0 && t.it_interval.tv_usec == 0)
        return "armed once";
    return "armed, every " + std::to_string (t.it_interval.tv_sec) + "." + std::to_string (t.it_interval.tv_usec / 100000) + " s";
}

/** A locale's name: "*" for one built from facets, which only its identity tells apart. */
std::string localeName (const std::locale& locale)
{
    return locale.name() == "*" ? "* (built from facets)" : locale.name();
}

/** The standard streams, by name. */
std::vector<std::pair<const char*, std::ostream*>> standardStreams()
{
    return { { "std::cout", &std::cout }, { "std::cerr", &std::cerr }, { "std::clog", &std::clog } };
}

/** How a signal is handled: what the comparison looks at. The flags matter only with a
    handler of the process's own (the C library's signal() sets some on a default). */
std::string handlingOf (const struct sigaction& sa)
{
    if (sa.sa_handler == SIG_DFL)
        return "default";
    if (sa.sa_handler == SIG_IGN)
        return "ignored";
    constexpr int meaningful = SA_SIGINFO | SA_RESTART | SA_NODEFER | SA_RESETHAND | SA_ONSTACK | SA_NOCLDSTOP | SA_NOCLDWAIT;
    const void* handler = (sa.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<const void*> (sa.sa_sigaction)
                                                          : reinterpret_cast<const void*> (sa.sa_handler);
    char text[64];
    std::snprintf (text, sizeof (text), "handler %p, flags %#x", handler, unsigned (sa.sa_flags & meaningful));
    return text;
}

struct ProcessSettings
{
    std::map<std::string, std::string> environment;
    std::string folder;
    mode_t mask = 0;
    std::vector<rlimit> limits;
    std::map<int, struct sigaction> signals;
    sigset_t blocked {};
    std::string cLocale;
    std::locale cxxLocale; // compared as the same locale, not by name: "*" names every built one
    std::vector<std::locale> streamLocales; // each standard stream's, as standardStreams() and std::cin
    cpu_set_t affinity {};
    std::vector<itimerval> timers; // as intervalTimers()
    std::map<std::string, std::string> streams; // by name: the format of each
    std::vector<std::tuple<std::ios_base::fmtflags, std::streamsize, std::streamsize, char>> streamFormats;
    std::map<std::string, std::string> threads; // by id: the name each carries
    std::map<int, Descriptor> descriptors;
    FloatMode floatMode;
    std::map<std::string, std::string> children; // by id
    std::map<std::string, std::string> libraryDefaults; // Qt's and the engine's, by name
    std::string home, tmp, cache, runtime;
    std::set<std::string> inHome, inTmp, inCache, inRuntime;

    static ProcessSettings now()
    {
        ProcessSettings s;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto eq = entry.find ('=');
            s.environment[entry.substr (0, eq)] = eq == std::string::npos ? "" : entry.substr (eq + 1);
        }
        char buffer[4096];
        s.folder = getcwd (buffer, sizeof (buffer)) != nullptr ? buffer : "";
        s.mask = umask (0);
        umask (s.mask);
        s.limits.resize (RLIM_NLIMITS);
        for (int r = 0; r < RLIM_NLIMITS; ++r)
            getrlimit (static_cast<__rlimit_resource_t> (r), &s.limits[size_t (r)]);
        for (int sig = 1; sig < NSIG; ++sig)
            if (struct sigaction sa {}; sigaction (sig, nullptr, &sa) == 0)
                s.signals[sig] = sa;
        pthread_sigmask (SIG_SETMASK, nullptr, &s.blocked);
        const char* c = std::setlocale (LC_ALL, nullptr);
        s.cLocale = c != nullptr ? c : "";
        s.cxxLocale = std::locale();
        for (const auto& [name, stream] : standardStreams())
            s.streamLocales.push_back (stream->getloc());
        s.streamLocales.push_back (std::cin.getloc());
        CPU_ZERO (&s.affinity);
        sched_getaffinity (0, sizeof (s.affinity), &s.affinity);
        for (const auto& [name, which] : intervalTimers())
        {
            itimerval t {};
            getitimer (which, &t);
            s.timers.push_back (t);
        }
        for (const auto& [name, stream] : standardStreams())
        {
            s.streams[name] = formatOf (*stream);
            s.streamFormats.emplace_back (stream->flags(), stream->precision(), stream->width(), stream->fill());
        }
        for (const auto& tid : entriesOf ("/proc/self/task"))
        {
            std::string name;
            if (FILE* f = std::fopen (("/proc/self/task/" + tid + "/comm").c_str(), "r"))
            {
                char text[64] = {};
                if (std::fgets (text, sizeof (text), f) != nullptr)
                    name.assign (text, std::strcspn (text, "\n"));
                std::fclose (f);
            }
            s.threads[tid] = name;
        }
        s.descriptors = openDescriptors();
        s.floatMode = FloatMode::now();
        s.children = childrenOf (getpid());
        if (qtDefaultsNow != nullptr)
            s.libraryDefaults = qtDefaultsNow();
        if (engineDefaultsNow != nullptr)
            s.libraryDefaults.merge (engineDefaultsNow());
        if (guiDefaultsNow != nullptr)
            s.libraryDefaults.merge (guiDefaultsNow());
        s.home = s.environment.count ("HOME") ? s.environment["HOME"] : "";
        s.tmp = s.environment.count ("TMPDIR") ? s.environment["TMPDIR"] : "/tmp";
        s.cache = s.environment.count ("XDG_CACHE_HOME") ? s.environment["XDG_CACHE_HOME"] : "";
        s.inHome = pathsUnder (s.home);
        s.inTmp = pathsUnder (s.tmp);
        s.inCache = pathsUnder (s.cache);
        s.runtime = s.environment.count ("XDG_RUNTIME_DIR") ? s.environment["XDG_RUNTIME_DIR"] : "";
        s.inRuntime = pathsUnder (s.runtime);
        return s;
    }

    /** What differs from before, one phrase a setting. Files are looked for where HOME
        and TMPDIR were before the test. */
    std::string changesSince (const ProcessSettings& before) const
    {
        std::string out;
        const auto note = [&out] (const std::string& what) { out += (out.empty() ? "" : "; ") + what; };
        std::set<std::string> names;
        for (const auto& [name, value] : before.environment)
            names.insert (name);
        for (const auto& [name, value] : environment)
            names.insert (name);
        for (const auto& name : names)
        {
            // The one application object of a Qt test program is made by the first test that
            // needs it and kept to the end; it chooses its platform through this variable.
            if (name == "QT_QPA_PLATFORM")
                continue;
            const auto was = before.environment.find (name), is = environment.find (name);
            const std::string wasText = was == before.environment.end() ? "(unset)" : "\"" + was->second + "\"";
            const std::string isText = is == environment.end() ? "(unset)" : "\"" + is->second + "\"";
            if (wasText != isText)
                note (name + " " + wasText + " -> " + isText);
        }
        if (folder != before.folder)
            note ("current folder " + before.folder + " -> " + folder);
        if (mask != before.mask)
            note ("umask " + std::to_string (before.mask) + " -> " + std::to_string (mask));
        for (size_t r = 0; r < limits.size() && r < before.limits.size(); ++r)
            if (limits[r].rlim_cur != before.limits[r].rlim_cur || limits[r].rlim_max != before.limits[r].rlim_max)
                note ("resource limit " + std::to_string (r) + " changed");
        for (const auto& [sig, sa] : signals)
            if (const auto was = before.signals.find (sig);
                was != before.signals.end() && handlingOf (was->second) != handlingOf (sa))
                note (std::string ("signal ") + std::to_string (sig) + " (" + strsignal (sig) + ") " + handlingOf (was->second)
                      + " -> " + handlingOf (sa));
        for (int sig = 1; sig < NSIG; ++sig)
            if (sigismember (&blocked, sig) != sigismember (&before.blocked, sig))
                note (std::string ("signal ") + std::to_string (sig)
                      + (sigismember (&blocked, sig) == 1 ? " blocked" : " unblocked") + " on the main thread");
        if (cLocale != before.cLocale)
            note ("C locale \"" + before.cLocale + "\" -> \"" + cLocale + "\"");
        if (cxxLocale != before.cxxLocale)
            note ("C++ global locale \"" + localeName (before.cxxLocale) + "\" -> \"" + localeName (cxxLocale) + "\"");
        for (size_t i = 0; i < streamLocales.size() && i < before.streamLocales.size(); ++i)
            if (streamLocales[i] != before.streamLocales[i])
                note (std::string (i < standardStreams().size() ? standardStreams()[i].first : "std::cin") + "'s locale \""
                      + localeName (before.streamLocales[i]) + "\" -> \"" + localeName (streamLocales[i]) + "\"");
        if (! CPU_EQUAL (&affinity, &before.affinity))
            note ("the main thread's CPU affinity \"" + cpuAffinity (before.affinity) + "\" -> \"" + cpuAffinity (affinity) + "\"");
        for (size_t i = 0; i < timers.size() && i < before.timers.size(); ++i)
            if (timerText (timers[i]) != timerText (before.timers[i]))
                note (std::string ("the ") + intervalTimers()[i].first + " timer " + timerText (before.timers[i]) + " -> "
                      + timerText (timers[i]));
        for (const auto& [name, format] : streams)
            if (const auto was = before.streams.find (name); was != before.streams.end() && was->second != format)
                note (name + "'s format " + was->second + " -> " + format);
        for (const auto& [tid, name] : threads)
            if (! before.threads.count (tid) && ! librarysThread (name))
                note ("thread " + tid + " (\"" + name + "\") running");
        if (! (floatMode == before.floatMode))
            note ("floating-point mode " + before.floatMode.text() + " -> " + floatMode.text());
        for (const auto& [pid, what] : children)
            if (! before.children.count (pid) && ! childrenKeptForLife().count (pid))
                note ("child process " + pid + " (" + what + ")");
        for (const auto& [name, value] : libraryDefaults)
            if (const auto was = before.libraryDefaults.find (name); was != before.libraryDefaults.end() && was->second != value)
                note (name + " \"" + was->second + "\" -> \"" + value + "\"");
        for (const auto& [fd, seen] : descriptors)
            if (const auto was = before.descriptors.find (fd);
                (was == before.descriptors.end() || was->second.identity != seen.identity) && seen.what != "anon_inode:[eventfd]")
                note ("descriptor " + std::to_string (fd) + " open (" + seen.what + ")");
        for (const auto& [place, folderPath, was] : placesOfFiles (before))
        {
            const std::set<std::string> now = pathsUnder (folderPath);
            for (const auto& name : now)
                if (! was->count (name) && ! (place == std::string ("the cache") && librarysCache (folderPath, name)))
                    note (std::string (place) + " holds " + folderPath + "/" + name);
            // What was there before and is gone: a later test that reads it finds nothing.
            // The libraries replace their own files in the cache as they like.
            if (place != std::string ("the cache"))
                for (const auto& name : *was)
                    if (! now.count (name))
                        note (std::string (place) + " lost " + folderPath + "/" + name);
        }
        return out;
    }

    /** Where files are looked for: where HOME, TMPDIR, the cache and the runtime folder
        were before. (Not /dev/shm: every program of the machine shares it, and nothing
        tells whose a new file there is; tests/left_behind_setters_check.py keeps its
        setters out of the test programs.) */
    static std::vector<std::tuple<const char*, std::string, const std::set<std::string>*>>
    placesOfFiles (const ProcessSettings& before)
    {
        return { { "HOME", before.home, &before.inHome },
                 { "TMPDIR", before.tmp, &before.inTmp },
                 { "the cache", before.cache, &before.inCache },
                 { "the runtime folder", before.runtime, &before.inRuntime } };
    }

    /** Whether what may still be winding down (a thread past its join, a child being
        reaped, a descriptor a finishing thread closes) differs from before. */
    bool stillSettling (const ProcessSettings& before) const
    {
        for (const auto& [tid, name] : threads)
            if (! before.threads.count (tid) && ! librarysThread (name))
                return true;
        for (const auto& [pid, what] : children)
            if (! before.children.count (pid) && ! childrenKeptForLife().count (pid))
                return true;
        if (descriptors.size() != before.descriptors.size())
            return true;
        for (const auto& [fd, seen] : descriptors)
            if (const auto was = before.descriptors.find (fd);
                was == before.descriptors.end() || was->second.identity != seen.identity)
                return true;
        return false;
    }
};

/** A HOME and a TMPDIR of the program's own, removed at its end, and a locale that does not
    depend on the user's. */
class PrivateFolders
{
public:
    PrivateFolders()
    {
        const char* tmp = std::getenv ("TMPDIR");
        // A test program started by another (a death test's child) keeps its parent's.
        if (tmp != nullptr && std::filesystem::path (tmp).parent_path().filename().string().starts_with ("vantelo-tests-"))
        {
            owner = 0;
            return;
        }
        root = placeForAnotherUser (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") / ("vantelo-tests-" + std::to_string (getpid()));
        std::error_code ec;
        std::filesystem::remove_all (root, ec);
        std::filesystem::create_directories (root / "home", ec);
        std::filesystem::create_directories (root / "tmp", ec);
        // As the superuser, some tests run a step as another user (support/other_user.h), who
        // must reach their files in HOME and TMPDIR whatever the umask.
        if (geteuid() == 0)
            for (const auto& folder : { root, root / "home", root / "tmp" })
                std::filesystem::permissions (folder,
                                              std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                                  | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                                  | std::filesystem::perms::others_exec,
                                              ec);
        setenv ("HOME", (root / "home").c_str(), 1);
        setenv ("TMPDIR", (root / "tmp").c_str(), 1);
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
            unsetenv (name);
        // What the libraries keep between uses (Qt's compiled QML, fontconfig's cache, Qt's
        // runtime folder) lies beside HOME and TMPDIR, where no test looks.
        std::filesystem::create_directories (root / "cache", ec);
        std::filesystem::create_directories (root / "runtime", ec);
        std::filesystem::permissions (root / "runtime", std::filesystem::perms::owner_all, ec);
        setenv ("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv ("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        // The application object's start sets the C locale from the environment: with this
        // one set here first, what it sets is what the process already had.
        std::vector<std::string> localeNames;
        for (char** e = environ; e != nullptr && *e != nullptr; ++e)
            if (std::strncmp (*e, "LC_", 3) == 0 || std::strncmp (*e, "LANGUAGE=", 9) == 0)
                localeNames.emplace_back (*e, std::strchr (*e, '=') - *e);
        for (const auto& name : localeNames)
            unsetenv (name.c_str());
        setenv ("LANG", "C.UTF-8", 1);
        std::setlocale (LC_ALL, "");
    }
    ~PrivateFolders()
    {
        std::error_code ec;
        if (getpid() == owner) // not in a child that returns through exit(), nor in one that keeps its parent's
            std::filesystem::remove_all (root, ec);
    }

private:
    /** Whether a user other than the owner may pass through every folder on the way to
        folder and into it. */
    static bool searchableByAll (const std::filesystem::path& folder)
    {
        for (std::filesystem::path at = folder;; at = at.parent_path())
        {
            struct stat st
            {};
            if (stat (at.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
                return false;
            if (at == at.parent_path())
                return true;
        }
    }

    /** Where the program's folders go: the temporary folder asked for, but as the
        superuser, when it is private (0700, as mktemp -d makes it), the system's shared
        one instead, since another user could reach nothing below it. */
    static std::filesystem::path placeForAnotherUser (const std::filesystem::path& asked)
    {
        if (geteuid() != 0 || searchableByAll (asked) || ! searchableByAll ("/tmp"))
            return asked;
        return "/tmp";
    }

    std::filesystem::path root;
    pid_t owner = getpid();
};

class LeftBehindCheck : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { before = ProcessSettings::now(); }
    void OnTestEnd (const ::testing::TestInfo& test) override
    {
        ProcessSettings after = ProcessSettings::now();
        // A joined thread leaves the process's list a moment after its join returns.
        for (int wait = 0; wait < 200 && after.stillSettling (before); ++wait)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            after = ProcessSettings::now();
        }
        const std::string changes = after.changesSince (before);
        if (changes.empty())
            return;
        ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " left behind: " << changes;
        putBack (after);
    }

    /** Puts back what can be put back safely, so that one leak fails one test. */
    void putBack (const ProcessSettings& after) const
    {
        for (const auto& [name, value] : after.environment)
            if (! before.environment.count (name))
                unsetenv (name.c_str());
        for (const auto& [name, value] : before.environment)
            setenv (name.c_str(), value.c_str(), 1);
        if (chdir (before.folder.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << before.folder;
        umask (before.mask);
        for (size_t r = 0; r < before.limits.size(); ++r)
            setrlimit (static_cast<__rlimit_resource_t> (r), &before.limits[r]);
        for (const auto& [sig, sa] : before.signals)
            sigaction (sig, &sa, nullptr);
        pthread_sigmask (SIG_SETMASK, &before.blocked, nullptr);
        std::setlocale (LC_ALL, before.cLocale.c_str());
        // The C++ locale's own putting back also sets the C one when it has a name.
        std::locale::global (before.cxxLocale);
        std::setlocale (LC_ALL, before.cLocale.c_str());
        for (size_t i = 0; i < standardStreams().size() && i < before.streamLocales.size(); ++i)
            standardStreams()[i].second->imbue (before.streamLocales[i]);
        if (before.streamLocales.size() > standardStreams().size())
            std::cin.imbue (before.streamLocales.back());
        sched_setaffinity (0, sizeof (before.affinity), &before.affinity);
        for (size_t i = 0; i < before.timers.size(); ++i)
            if (timerText (before.timers[i]) == "off")
                setitimer (intervalTimers()[i].second, &before.timers[i], nullptr);
        for (size_t i = 0; i < standardStreams().size() && i < before.streamFormats.size(); ++i)
        {
            const auto& [flags, precision, width, fill] = before.streamFormats[i];
            std::ostream& stream = *standardStreams()[i].second;
            stream.flags (flags);
            stream.precision (precision);
            stream.width (width);
            stream.fill (fill);
        }
        before.floatMode.putBack();
        if (putBackQtDefaults != nullptr)
            putBackQtDefaults (before.libraryDefaults);
        if (putBackEngineDefaults != nullptr)
            putBackEngineDefaults (before.libraryDefaults);
        if (putBackGuiDefaults != nullptr)
            putBackGuiDefaults (before.libraryDefaults);
        std::error_code ec;
        for (const auto& [place, folder, was] : ProcessSettings::placesOfFiles (before))
            for (const auto& name : pathsUnder (folder))
                if (! was->count (name) && ! (place == std::string ("the cache") && librarysCache (folder, name)))
                    std::filesystem::remove_all (std::filesystem::path (folder) / name, ec);
    }

    ProcessSettings before;
};

PrivateFolders privateFolders;

[[maybe_unused]] const bool installed = [] {
    // The thread sanitizer's runtime starts a thread of its own, under the program's name and
    // for the program's life, when the program first starts one: a thread started and joined
    // here makes it before the first test, so no test is blamed for it.
    std::thread ([] {}).join();
    ::testing::UnitTest::GetInstance()->listeners().Append (new LeftBehindCheck);
    return true;
}();
} // namespace

void vantelo::test::keepChildForTheProgramsLife (pid_t child)
{
    childrenKeptForLife().insert (std::to_string (child));
}

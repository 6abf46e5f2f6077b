// The portal client against a real bus: a private dbus-daemon and a small portal of our
// own that answers FileChooser requests the way it is told to.

#include "desktop/file_dialogs.h"
#include "desktop/file_dialogs_portal.h"
#include "support/session_bus.h"
#include "support/stub_commands.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace
{
// What one FileChooser call carried, as parse() took it out of the message. The strings are
// copies, since the message is released before a test looks at them.
struct Request
{
    std::string member, title;
    std::map<std::string, std::string> strings; // string options
    std::string folderBytes; // current_folder, every byte
    bool hasFolder = false;
    // One entry for each filter: its name, then its patterns as pairs of kind and text. Kind 0 is
    // a glob pattern, such as { 0, "*.wav" }.
    std::vector<std::pair<std::string, std::vector<std::pair<uint32_t, std::string>>>> filters;
};

// Chooses how run() treats a request. Set it before start(): the worker thread reads it without a
// lock.
enum class Answer
{
    Uris, // Response code 0 with the configured URIs
    Code, // Response with the configured non-zero code
    OtherHandle, // reply with a handle of its own, answer there
    OtherHandleAnswerExpected, // reply with a handle of its own, answer on the expected path
    Forged, // another client first sends a success Response on the same path
    Vanish, // accept the request, then leave the bus
};

// A small portal on a thread of its own. A test sets the public fields, calls start(), asks
// through the client, calls stop() and only then reads requests; creating and joining the thread
// are what order these unlocked accesses. start() claims the portal's bus name and sets up the
// monitor, run() answers requests one after another, and stop() also runs from the destructor, for
// tests that leave early.
class TestPortal
{
public:
    explicit TestPortal (const std::string& busAddress) : address (busAddress) {}
    ~TestPortal() { stop(); }

    void start()
    {
        conn = connect();
        DBusError err;
        dbus_error_init (&err);
        // The name is claimed on the test thread, before start() returns, so a client asking right
        // afterwards finds an owner, and its call waits in the queue until the worker reads it.
        dbus_bus_request_name (conn, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
        ASSERT_FALSE (dbus_error_is_set (&err)) << err.message;
        // The monitor has to listen before the first request can arrive. An AddMatch sent earlier
        // would go unseen, and clientListensOn() would wait out its bound.
        watchBus();
        worker = std::thread ([this] { run(); });
    }

    void stop()
    {
        // run() looks at this flag between requests and waits at most 50 ms for input, so an idle
        // worker ends soon. The connections are closed after the join because the worker uses them
        // until then.
        running = false;
        if (worker.joinable())
            worker.join();
        // Pointers to the members, so that each member itself becomes null and a second stop()
        // closes nothing twice. conn is already null after Answer::Vanish.
        for (DBusConnection** c : { &conn, &monitor })
            if (*c != nullptr)
            {
                // libdbus wants a private connection closed before its last reference is dropped.
                dbus_connection_close (*c);
                dbus_connection_unref (*c);
                *c = nullptr;
            }
    }

    Answer answer = Answer::Uris;
    uint32_t code = 0;
    // Goes into the final Response whatever its code, so a cancelled request can carry URIs that
    // the client has to disregard.
    std::vector<std::string> uris;
    std::vector<Request> requests;
    std::vector<std::string> handles;

private:
    // Opens a private connection, so the portal, the monitor and the forger each have a unique bus
    // name, apart from the client's. A shared connection would make them one and the same sender.
    DBusConnection* connect()
    {
        DBusError err;
        dbus_error_init (&err);
        DBusConnection* c = dbus_connection_open_private (address.c_str(), &err);
        EXPECT_NE (c, nullptr);
        dbus_bus_register (c, &err);
        // With this setting on, libdbus ends the whole process when the connection is lost.
        dbus_connection_set_exit_on_disconnect (c, false);
        return c;
    }

    // The client listens on the path it was answered with only once the reply is in: a
    // Response sent before would be lost. A monitor of the bus sees the client's AddMatch
    // calls (the bus puts each rule in place before it handles a later message) and the
    // Responses it routes, so the stand-in answers when the client can hear it, not after a
    // fixed time.
    void watchBus()
    {
        // A connection that has become a monitor may no longer send, so the portal cannot use conn
        // for this.
        monitor = connect();
        DBusMessage* call = dbus_message_new_method_call (
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
        DBusMessageIter it, rules;
        dbus_message_iter_init_append (call, &it);
        dbus_message_iter_open_container (&it, DBUS_TYPE_ARRAY, "s", &rules);
        for (const char* rule : { "type='method_call',interface='org.freedesktop.DBus',member='AddMatch'",
                                  "type='signal',interface='org.freedesktop.portal.Request',member='Response'" })
            dbus_message_iter_append_basic (&rules, DBUS_TYPE_STRING, &rule);
        dbus_message_iter_close_container (&it, &rules);
        const uint32_t flags = 0;
        dbus_message_iter_append_basic (&it, DBUS_TYPE_UINT32, &flags);
        DBusError err;
        dbus_error_init (&err);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block (monitor, call, 10000, &err);
        dbus_message_unref (call);
        EXPECT_NE (reply, nullptr) << (dbus_error_is_set (&err) ? err.message : "");
        if (reply != nullptr)
            dbus_message_unref (reply);
        dbus_error_free (&err);
    }

    /** Reads the monitor until an AddMatch rule or a routed Response ("Response <sender>
        <path>") satisfies `wanted`, within a bound. */
    template <typename Wanted>
    bool seenOnBus (Wanted wanted)
    {
        // Old lines stay in seen and are searched first, so something the monitor read while
        // waiting for another line still counts. A steady clock keeps the bound true if the wall
        // clock is set.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (15);
        while (std::find_if (seen.begin(), seen.end(), wanted) == seen.end())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // Moves bytes into the queue and waits at most 50 ms, so the deadline is looked at
            // often; the inner loop then empties the queue before the search runs again.
            dbus_connection_read_write (monitor, 50);
            while (DBusMessage* msg = dbus_connection_pop_message (monitor))
            {
                const char* text = nullptr;
                if (dbus_message_is_method_call (msg, "org.freedesktop.DBus", "AddMatch")
                    && dbus_message_get_args (msg, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
                    seen.push_back (text);
                else if (dbus_message_is_signal (msg, "org.freedesktop.portal.Request", "Response"))
                    seen.push_back (std::string ("Response ") + dbus_message_get_sender (msg) + " " + dbus_message_get_path (msg));
                dbus_message_unref (msg);
            }
        }
        return true;
    }
    bool clientListensOn (const std::string& path)
    {
        // The closing quote belongs to the search: without it a rule for ".../x_12" would also
        // match a path ending in "x_1".
        const std::string part = "path='" + path + "'";
        return seenOnBus ([&part] (const std::string& rule) { return rule.find (part) != std::string::npos; });
    }

    // Reads a call laid out as parent window, which is skipped, then title, then an options
    // dictionary of named variants. An iterator moves past one argument at a time and is recursed
    // into for a container; its type turns invalid at the end, which stops the loops.
    static Request parse (DBusMessage* msg)
    {
        Request r;
        r.member = dbus_message_get_member (msg);
        DBusMessageIter it, dict;
        dbus_message_iter_init (msg, &it);
        dbus_message_iter_next (&it);
        const char* title = nullptr;
        dbus_message_iter_get_basic (&it, &title);
        r.title = title;
        dbus_message_iter_next (&it);
        dbus_message_iter_recurse (&it, &dict);
        for (; dbus_message_iter_get_arg_type (&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next (&dict))
        {
            DBusMessageIter entry, variant;
            dbus_message_iter_recurse (&dict, &entry);
            const char* key = nullptr;
            dbus_message_iter_get_basic (&entry, &key);
            dbus_message_iter_next (&entry);
            dbus_message_iter_recurse (&entry, &variant);
            const std::string k = key;
            // Sorts options by type first: string options, such as handle_token and current_name,
            // land in one map, while the two containers are known by key. Options of other types
            // are passed over.
            if (dbus_message_iter_get_arg_type (&variant) == DBUS_TYPE_STRING)
            {
                const char* v = nullptr;
                dbus_message_iter_get_basic (&variant, &v);
                r.strings[k] = v;
            }
            else if (k == "current_folder")
            {
                r.hasFolder = true;
                DBusMessageIter bytes;
                dbus_message_iter_recurse (&variant, &bytes);
                for (; dbus_message_iter_get_arg_type (&bytes) == DBUS_TYPE_BYTE; dbus_message_iter_next (&bytes))
                {
                    unsigned char b = 0;
                    dbus_message_iter_get_basic (&bytes, &b);
                    r.folderBytes.push_back (static_cast<char> (b));
                }
            }
            else if (k == "filters")
            {
                DBusMessageIter list, filter, patterns, pattern;
                dbus_message_iter_recurse (&variant, &list);
                for (; dbus_message_iter_get_arg_type (&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next (&list))
                {
                    dbus_message_iter_recurse (&list, &filter);
                    const char* name = nullptr;
                    dbus_message_iter_get_basic (&filter, &name);
                    dbus_message_iter_next (&filter);
                    dbus_message_iter_recurse (&filter, &patterns);
                    r.filters.push_back ({ name, {} });
                    for (; dbus_message_iter_get_arg_type (&patterns) == DBUS_TYPE_STRUCT; dbus_message_iter_next (&patterns))
                    {
                        dbus_message_iter_recurse (&patterns, &pattern);
                        uint32_t kind = 0;
                        const char* text = nullptr;
                        dbus_message_iter_get_basic (&pattern, &kind);
                        dbus_message_iter_next (&pattern);
                        dbus_message_iter_get_basic (&pattern, &text);
                        r.filters.back().second.push_back ({ kind, text });
                    }
                }
            }
        }
        return r;
    }

    // Builds a Response by hand: a code, then a dictionary of named variants. The sender is a
    // parameter because the same signal has to come from the portal in one case and from the
    // forger in another.
    void sendResponse (DBusConnection* from, const std::string& path, uint32_t responseCode, const std::vector<std::string>& list)
    {
        DBusMessage* sig = dbus_message_new_signal (path.c_str(), "org.freedesktop.portal.Request", "Response");
        DBusMessageIter it, dict, entry, variant, array;
        dbus_message_iter_init_append (sig, &it);
        dbus_message_iter_append_basic (&it, DBUS_TYPE_UINT32, &responseCode);
        dbus_message_iter_open_container (&it, DBUS_TYPE_ARRAY, "{sv}", &dict);
        // An unrelated entry first: only "uris" is read.
        for (const char* key : { "choices", "uris" })
        {
            dbus_message_iter_open_container (&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, "as", &variant);
            dbus_message_iter_open_container (&variant, DBUS_TYPE_ARRAY, "s", &array);
            if (std::strcmp (key, "uris") == 0)
                for (const auto& u : list)
                {
                    const char* s = u.c_str();
                    dbus_message_iter_append_basic (&array, DBUS_TYPE_STRING, &s);
                }
            dbus_message_iter_close_container (&variant, &array);
            dbus_message_iter_close_container (&entry, &variant);
            dbus_message_iter_close_container (&dict, &entry);
        }
        dbus_message_iter_close_container (&it, &dict);
        dbus_connection_send (from, sig, nullptr);
        // Sending just queues the message. The flush writes it out before the caller waits for it
        // on the monitor or closes the connection.
        dbus_connection_flush (from);
        dbus_message_unref (sig);
    }

    // The worker's loop. For a request it records what came in, replies with a handle, waits until
    // the client listens on the path to be answered, and then sends the Response signals. The
    // reply has to go first, because it tells the client which handle to use.
    void run()
    {
        while (running)
        {
            dbus_connection_read_write (conn, 50);
            DBusMessage* msg = dbus_connection_pop_message (conn);
            if (msg == nullptr)
                continue;
            if (! dbus_message_has_interface (msg, "org.freedesktop.portal.FileChooser"))
            {
                dbus_message_unref (msg);
                continue;
            }
            Request r = parse (msg);
            const std::string caller = dbus_message_get_sender (msg);
            // The request path is built from the caller's unique name without its colon and with
            // dots as underscores: ":1.5" with token "t" gives ".../request/1_5/t". The client can
            // work this out before it gets the reply.
            std::string senderPart = caller.substr (1);
            for (auto& c : senderPart)
                if (c == '.')
                    c = '_';
            const std::string expected = "/org/freedesktop/portal/desktop/request/" + senderPart + "/" + r.strings["handle_token"];
            const std::string otherHandle = "/org/freedesktop/portal/desktop/request/other/1";
            const bool replyOther = answer == Answer::OtherHandle || answer == Answer::OtherHandleAnswerExpected;
            const std::string handle = replyOther ? otherHandle : expected;
            requests.push_back (r);
            handles.push_back (expected);

            DBusMessage* reply = dbus_message_new_method_return (msg);
            const char* h = handle.c_str();
            dbus_message_append_args (reply, DBUS_TYPE_OBJECT_PATH, &h, DBUS_TYPE_INVALID);
            dbus_connection_send (conn, reply, nullptr);
            dbus_connection_flush (conn);
            dbus_message_unref (reply);
            dbus_message_unref (msg);

            // The client has its reply and waits for a Response that never comes. Closing the
            // connection makes the bus release the name, and the null keeps stop() from closing it
            // again.
            if (answer == Answer::Vanish)
            {
                dbus_connection_close (conn);
                dbus_connection_unref (conn);
                conn = nullptr;
                return;
            }
            EXPECT_TRUE (clientListensOn (answer == Answer::OtherHandleAnswerExpected ? expected : handle));
            if (answer == Answer::Forged)
            {
                // The forged Response goes first: wait until the bus has routed it.
                DBusConnection* forger = connect();
                const std::string forgery = std::string ("Response ") + dbus_bus_get_unique_name (forger) + " " + expected;
                // The forgery has the right path and code 0, so its sender is what marks it as
                // foreign.
                sendResponse (forger, expected, 0, { "file:///tmp/forged.wav" });
                EXPECT_TRUE (seenOnBus ([&forgery] (const std::string& line) { return line == forgery; }));
                dbus_connection_close (forger);
                dbus_connection_unref (forger);
            }
            // Noise on the same interface and another path first.
            sendResponse (conn, "/org/freedesktop/portal/desktop/request/x/y", 0, { "file:///tmp/wrong.wav" });
            sendResponse (
                conn, answer == Answer::OtherHandleAnswerExpected ? expected : handle, answer == Answer::Code ? code : 0, uris);
        }
    }

    std::string address;
    DBusConnection* conn = nullptr;
    DBusConnection* monitor = nullptr;
    std::vector<std::string> seen; // by the monitor, on the worker thread only
    std::thread worker;
    std::atomic<bool> running { true };
};

// Runs one private dbus-daemon for the whole suite and points the session bus address at it. Tests
// share the bus, but each TestPortal claims the portal name anew, so a portal has to be stopped
// before the next one starts.
class Portal : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // libdbus is used from the test thread and the worker at once, so its locking is set up
        // before the first connection.
        dbus_threads_init_default();
        int out[2];
        ASSERT_EQ (pipe (out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
        const char* argv[] = { "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr };
        ASSERT_EQ (posix_spawnp (&daemonPid, "dbus-daemon", &actions, nullptr, const_cast<char**> (argv), environ), 0);
        posix_spawn_file_actions_destroy (&actions);
        // While this process held a write end, a daemon that died without printing would leave the
        // read below waiting forever.
        close (out[1]);
        std::string line;
        char c;
        // Reads a byte at a time up to the line end. If the daemon ends first, the read returns 0
        // and the address may be empty.
        while (read (out[0], &c, 1) == 1 && c != '\n')
            line.push_back (c);
        close (out[0]);
        busAddress = line;
        ASSERT_FALSE (busAddress.empty());
        bus.emplace (busAddress);
    }
    static void TearDownTestSuite()
    {
        bus.reset();
        kill (daemonPid, SIGTERM);
        waitpid (daemonPid, nullptr, 0);
    }

    static vantelo::PortalResult ask (bool save = false, const std::string& name = "", const std::string& folder = "")
    {
        return vantelo::portalFileChooser (
            save, "Pick", name, folder, { { "Audio Files", { "*.wav", "*.mp3" } }, { "All Files", { "*" } } });
    }

    static inline pid_t daemonPid = 0;
    static inline std::string busAddress;
    static inline std::optional<vantelo::test::ScopedSessionBus> bus;
};
} // namespace

TEST_F (Portal, NoPortalOnTheBusIsUnusable)
{
    const auto r = ask();
    // Status 2 means that no portal answer could be had. Status 1 stands for an answer without a
    // usable path, and 0 for a path.
    EXPECT_EQ (r.status, 2);
    EXPECT_TRUE (r.path.empty());
}

TEST_F (Portal, AcceptedRequestRoundTrip)
{
    TestPortal portal (busAddress);
    portal.uris = { "file:///home/u/My%20Song.wav", "file:///second.wav" };
    portal.start();
    const auto r = ask (true, "take.wav", "/home/\xC3\xA9t\xC3\xA9");
    // An open request has no use for a name, so "ignored" must not be sent.
    const auto second = ask (false, "ignored");
    portal.stop();

    EXPECT_EQ (r.status, 0);
    EXPECT_EQ (r.path, "/home/u/My Song.wav");
    ASSERT_EQ (portal.requests.size(), 2u);
    const auto& req = portal.requests[0];
    EXPECT_EQ (req.member, "SaveFile");
    EXPECT_EQ (req.title, "Pick");
    EXPECT_EQ (req.strings.at ("current_name"), "take.wav");
    // Six bytes for "/home/", five for the accented folder name in UTF-8 and the closing zero make
    // 12; without the length the string would end at the zero.
    EXPECT_EQ (req.folderBytes, std::string ("/home/\xC3\xA9t\xC3\xA9\0", 12));
    ASSERT_EQ (req.filters.size(), 2u);
    EXPECT_EQ (req.filters[0].first, "Audio Files");
    EXPECT_EQ (req.filters[0].second, (std::vector<std::pair<uint32_t, std::string>> { { 0, "*.wav" }, { 0, "*.mp3" } }));

    const auto& open = portal.requests[1];
    EXPECT_EQ (open.member, "OpenFile");
    EXPECT_EQ (open.strings.count ("current_name"), 0u);
    EXPECT_FALSE (open.hasFolder);
    // Tokens count up within the process.
    const std::string t0 = req.strings.at ("handle_token"), t1 = open.strings.at ("handle_token");
    const std::string stem = "vantelo_" + std::to_string (getpid()) + "_";
    ASSERT_EQ (t0.rfind (stem, 0), 0u);
    // What follows the stem is a number: if the first token ends in 7, the second has to end in 8.
    EXPECT_EQ (std::stoull (t1.substr (stem.size())), std::stoull (t0.substr (stem.size())) + 1);
    EXPECT_EQ (second.status, 0);
}

TEST_F (Portal, CancelledOrEndedGivesNoPath)
{
    // Code 1 is a request the user cancelled, 2 one that ended some other way.
    for (uint32_t code : { 1u, 2u })
    {
        TestPortal portal (busAddress);
        portal.answer = Answer::Code;
        portal.code = code;
        portal.uris = { "file:///tmp/a.wav" };
        portal.start();
        const auto r = ask();
        portal.stop();
        EXPECT_EQ (r.status, 1) << code;
        EXPECT_TRUE (r.path.empty());
    }
}

TEST_F (Portal, ResponseOnEitherPathIsAcceptedWhenTheHandleDiffers)
{
    // The client must listen on both paths, as the first case answers on the handle from the reply
    // and the second on the path worked out in advance.
    for (Answer answer : { Answer::OtherHandle, Answer::OtherHandleAnswerExpected })
    {
        TestPortal portal (busAddress);
        portal.answer = answer;
        portal.uris = { "file://localhost/tmp/a.wav" };
        portal.start();
        const auto r = ask();
        portal.stop();
        EXPECT_EQ (r.status, 0);
        EXPECT_EQ (r.path, "/tmp/a.wav");
    }
}

TEST_F (Portal, ForgedResponseFromAnotherClientIsIgnored)
{
    TestPortal portal (busAddress);
    portal.answer = Answer::Forged;
    // The forged Response names /tmp/forged.wav and is routed first, so taking the first one would
    // show in the path.
    portal.uris = { "file:///tmp/real.wav" };
    portal.start();
    const auto r = ask();
    portal.stop();
    EXPECT_EQ (r.status, 0);
    EXPECT_EQ (r.path, "/tmp/real.wav");
}

TEST_F (Portal, UnusableUrisGiveStatusOne)
{
    // In turn: a host without a path, another scheme, a foreign host and an encoded zero byte,
    // which would cut the path short.
    for (const char* uri : { "file://host", "sftp://host/x.wav", "file://otherhost/x.wav", "file:///a%00b.wav" })
    {
        TestPortal portal (busAddress);
        portal.uris = { uri };
        portal.start();
        const auto r = ask();
        portal.stop();
        EXPECT_EQ (r.status, 1) << uri;
    }
}

TEST_F (Portal, PortalThatVanishesEndsTheWait)
{
    TestPortal portal (busAddress);
    portal.answer = Answer::Vanish;
    portal.start();
    // Returns because the portal's name loses its owner; there is no Response to end the wait.
    const auto r = ask();
    portal.stop();
    EXPECT_EQ (r.status, 2);
}

TEST (PortalUris, Decoding)
{
    struct Case
    {
        const char* uri;
        const char* path;
    };
    // "%2f" decodes to a slash, but "%zz" and the cut-off "%2" are no valid escapes and stay as
    // written. A plus sign is not a space here, and "localhost" matches in either case.
    for (const auto& c : { Case { "file:///home/u/My%20Song.wav", "/home/u/My Song.wav" },
                           Case { "file://localhost/tmp/a.wav", "/tmp/a.wav" },
                           Case { "file://LocalHost/tmp/a.wav", "/tmp/a.wav" },
                           Case { "file://host", "" },
                           Case { "file://", "" },
                           Case { "file:///a%2fb", "/a/b" },
                           Case { "file:///a%zz", "/a%zz" },
                           Case { "file:///a%2", "/a%2" },
                           Case { "file:///a+b", "/a+b" },
                           Case { "https://x/y", "" },
                           Case { "/plain", "" } })
        EXPECT_EQ (vantelo::uriToPath (c.uri), c.path) << c.uri;
    EXPECT_EQ (vantelo::uriToPath (nullptr), "");
}

// The file dialogs ask the portal first, with their own titles and filters; a portal that
// answered (even without a path) is final, the command-line tools are never started.
TEST_F (Portal, FileDialogsUseThePortalFirst)
{
    using Filters = std::vector<std::pair<std::string, std::vector<std::pair<uint32_t, std::string>>>>;
    StubCommands stubs;
    stubs.install ("zenity", { "/never.wav" });
    stubs.install ("kdialog", { "/never.wav" });
    const std::string folder = stubs.root.string();
    {
        TestPortal portal (busAddress);
        portal.uris = { "file:///tmp/out" };
        portal.start();
        const auto opened = FileDialogs::openAudioFile (folder);
        // The folder does not exist, so it is left out of the request, as hasFolder shows below.
        const auto saved = FileDialogs::saveAudioFile ("take.ogg", vantelo::ExportFormat::ogg, "/no/such/folder");
        portal.stop();

        EXPECT_EQ (opened, "/tmp/out"); // no extension check for an opened file
        EXPECT_EQ (saved, "/tmp/out.ogg"); // a save target always gets its extension
        ASSERT_EQ (portal.requests.size(), 2u);
        const auto& open = portal.requests[0];
        EXPECT_EQ (open.member, "OpenFile");
        EXPECT_EQ (open.title, "Select Audio File");
        EXPECT_EQ (open.strings.count ("current_name"), 0u);
        EXPECT_EQ (open.folderBytes, folder + std::string (1, '\0'));
        // Every format that loads, in both cases.
        std::vector<std::pair<uint32_t, std::string>> audio;
        for (const char* pattern : { "*.wav",
                                     "*.WAV",
                                     "*.aif",
                                     "*.AIF",
                                     "*.aiff",
                                     "*.AIFF",
                                     "*.flac",
                                     "*.FLAC",
                                     "*.ogg",
                                     "*.OGG",
                                     "*.oga",
                                     "*.OGA",
                                     "*.mp3",
                                     "*.MP3",
                                     "*.m4a",
                                     "*.M4A" })
            audio.emplace_back (0, pattern);
        EXPECT_EQ (open.filters, (Filters { { "Audio Files", audio }, { "All Files", { { 0, "*" } } } }));
        const auto& save = portal.requests[1];
        EXPECT_EQ (save.member, "SaveFile");
        EXPECT_EQ (save.title, "Export OGG Vorbis");
        EXPECT_EQ (save.strings.at ("current_name"), "take.ogg");
        EXPECT_FALSE (save.hasFolder);
        EXPECT_EQ (save.filters, (Filters { { "OGG Vorbis Files", { { 0, "*.ogg" } } } }));
    }
    {
        TestPortal portal (busAddress);
        portal.answer = Answer::Code;
        // Cancelling counts as an answer: both calls return nothing, and the stubs must stay
        // unused.
        portal.code = 1;
        portal.start();
        EXPECT_EQ (FileDialogs::openAudioFile (folder), std::nullopt);
        EXPECT_EQ (FileDialogs::saveAudioFile ("", vantelo::ExportFormat::wav, folder), std::nullopt);
        portal.stop();
        ASSERT_EQ (portal.requests.size(), 2u);
        EXPECT_EQ (portal.requests[1].strings.count ("current_name"), 0u); // empty suggested name: not sent
    }
    EXPECT_FALSE (stubs.ran ("zenity"));
    EXPECT_FALSE (stubs.ran ("kdialog"));
}

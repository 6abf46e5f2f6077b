// The update check against a real local HTTPS server with a certificate of its own.

#include "store/app_settings.h"
#include "support/config_scratch.h"
#include "support/stub_commands.h"
#include "desktop/ui_poster.h"
#include "desktop/update_checker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <deque>
#include <mutex>

extern char** environ;
namespace fs = std::filesystem;
using Status = UpdateChecker::Status;

namespace
{
constexpr const char* kServer = R"PY(
import http.server, ssl, sys
routes = {
  "/newer/latest-linux.json": (200, '{"version":"1.15.0","download":{"linux_x86_64":"https://dl.example/v.tar.gz"}}'),
  "/same/latest-linux.json": (200, '{"version":"1.14.0","download":{"linux_x86_64":"https://dl.example/v.tar.gz"}}'),
  "/older/latest-linux.json": (200, '{"version":"1.9.9","download":{"linux_x86_64":"https://dl.example/v.tar.gz"}}'),
  "/html/latest-linux.json": (200, '<html>oops</html>'),
  "/html404/latest-linux.json": (404, '<html>oops</html>'),
  "/error/latest-linux.json": (500, '{}'),
  "/nodownload/latest-linux.json": (200, '{"version":"9.9.9"}'),
  "/numeric/latest-linux.json": (200, '{"version":2,"download":{"linux_x86_64":"https://x/y"}}'),
  "/emptyurl/latest-linux.json": (200, '{"version":"9.9.9","download":{"linux_x86_64":""}}'),
  "/fileurl/latest-linux.json": (200, '{"version":"9.9.9","download":{"linux_x86_64":"file:///etc/passwd"}}'),
  "/ctrlurl/latest-linux.json": (200, '{"version":"9.9.9","download":{"linux_x86_64":"https://x/\\u0001y"}}'),
}
big = '{"version":"1.15","download":{"linux_x86_64":"HTTPS://x/y"}}'
routes["/exact/latest-linux.json"] = (200, big + ' ' * (65536 - len(big)))
routes["/toobig/latest-linux.json"] = (200, big + ' ' * (65537 - len(big)))
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/tohttp/"):
            self.send_response(302); self.send_header("Location", "http://127.0.0.1:9/newer/latest-linux.json"); self.end_headers(); return
        if self.path.startswith("/tohttps/"):
            self.send_response(302); self.send_header("Location", "/newer/latest-linux.json"); self.end_headers(); return
        code, body = routes.get(self.path, (404, "missing"))
        if self.headers.get("User-Agent") != "Vantelo/Linux":
            code, body = 400, "agent"
        data = body.encode()
        self.send_response(code); self.send_header("Content-Length", str(len(data))); self.end_headers(); self.wfile.write(data)
    def log_message(self, *a): pass
srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain(sys.argv[1], sys.argv[2])
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
print(srv.server_address[1], flush=True)
srv.serve_forever()
)PY";

class UpdateServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = fs::temp_directory_path() / ("vantelo-https-" + std::to_string (getpid()));
        fs::create_directories (dir);
        const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
        const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '"
                                + key + "' -out '" + cert + "' >/dev/null 2>&1";
        ASSERT_EQ (std::system (cmd.c_str()), 0);
        std::ofstream (dir / "server.py") << kServer;

        int out[2];
        ASSERT_EQ (pipe (out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
        const std::string script = (dir / "server.py").string();
        const char* argv[] = { "python3", script.c_str(), cert.c_str(), key.c_str(), nullptr };
        ASSERT_EQ (posix_spawnp (&serverPid, "python3", &actions, nullptr, const_cast<char**> (argv), environ), 0);
        posix_spawn_file_actions_destroy (&actions);
        close (out[1]);
        std::string port;
        char c;
        while (read (out[0], &c, 1) == 1 && c != '\n')
            port.push_back (c);
        close (out[0]);
        ASSERT_FALSE (port.empty());
        base = "https://127.0.0.1:" + port;
        setenv ("VANTELO_UPDATE_CA_FILE", cert.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        kill (serverPid, SIGTERM);
        waitpid (serverPid, nullptr, 0);
        unsetenv ("VANTELO_UPDATE_CA_FILE");
        unsetenv ("VANTELO_UPDATE_BASE_URL");
        fs::remove_all (dir);
    }

    static UpdateChecker::Outcome check (const std::string& route)
    {
        setenv ("VANTELO_UPDATE_BASE_URL", (base + "/" + route).c_str(), 1);
        return UpdateChecker::fetchAndParse();
    }

    static inline fs::path dir;
    static inline pid_t serverPid = 0;
    static inline std::string base;
};

/** A stand-in UI thread: posted tasks wait in a queue until the test runs them. */
struct TaskQueue
{
    std::mutex m;
    std::condition_variable cv;
    std::deque<vantelo::UiPoster::Task> tasks;

    TaskQueue()
    {
        vantelo::UiPoster::install ([this] (vantelo::UiPoster::Task t) {
            std::lock_guard<std::mutex> lock (m);
            tasks.push_back (std::move (t));
            cv.notify_all();
        });
    }
    ~TaskQueue() { vantelo::UiPoster::install ({}); }

    bool runOne (std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock (m);
        if (! cv.wait_for (lock, limit, [this] { return ! tasks.empty(); }))
            return false;
        auto t = std::move (tasks.front());
        tasks.pop_front();
        lock.unlock();
        t();
        return true;
    }
};
} // namespace

TEST_F (UpdateServer, ManifestOutcomes)
{
    struct Case { const char* route; Status status; bool parseMessage; };
    const Case cases[] = {
        { "newer", Status::UpdateAvailable, false },
        { "same", Status::UpToDate, false },
        { "older", Status::UpToDate, false },
        { "html", Status::Failed, true },
        { "html404", Status::Failed, false },
        { "error", Status::Failed, false },
        { "nodownload", Status::Failed, false },
        { "numeric", Status::Failed, false },
        { "emptyurl", Status::Failed, false },
        { "fileurl", Status::Failed, false },
        { "ctrlurl", Status::Failed, false },
        { "exact", Status::UpdateAvailable, false },
        { "toobig", Status::Failed, false },
        { "tohttp", Status::Failed, false },
        { "tohttps", Status::UpdateAvailable, false },
    };
    for (const auto& c : cases)
    {
        testing::internal::CaptureStderr();
        const auto outcome = check (c.route);
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (outcome.status, c.status) << c.route;
        EXPECT_EQ (outcome.info.has_value(), c.status == Status::UpdateAvailable) << c.route;
        EXPECT_EQ (err.rfind ("[Vantelo] Update check parse failed: ", 0) == 0, c.parseMessage) << c.route << err;
    }
    EXPECT_EQ (check ("newer").info, (UpdateChecker::UpdateInfo { "1.15.0", "https://dl.example/v.tar.gz" }));
}

TEST_F (UpdateServer, UntrustedCertificateOrNoServerFails)
{
    setenv ("VANTELO_UPDATE_CA_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
    EXPECT_EQ (check ("newer").status, Status::Failed);
    setenv ("VANTELO_UPDATE_CA_FILE", (dir / "cert.pem").c_str(), 1);
    setenv ("VANTELO_UPDATE_BASE_URL", "https://127.0.0.1:9", 1);
    EXPECT_EQ (UpdateChecker::fetchAndParse().status, Status::Failed);
}

TEST_F (UpdateServer, ChecksReachTheUiThroughThePoster)
{
    TaskQueue ui;
    setenv ("VANTELO_UPDATE_BASE_URL", (base + "/newer").c_str(), 1);
    ScratchConfig scratch ("update");
    AppSettings settings;
    UpdateChecker checker (settings);
    std::vector<Status> seen;
    checker.checkAsync ([&] (const UpdateChecker::Outcome& o) { seen.push_back (o.status); });
    checker.checkAsync ([&] (const UpdateChecker::Outcome& o) { seen.push_back (o.status); });
    checker.checkAsync ({});  // an empty callback is ignored, not called
    ASSERT_TRUE (ui.runOne (std::chrono::seconds (10)));
    ASSERT_TRUE (ui.runOne (std::chrono::seconds (10)));
    EXPECT_EQ (seen, (std::vector<Status> { Status::UpdateAvailable, Status::UpdateAvailable }));
    EXPECT_FALSE (ui.runOne (std::chrono::seconds (1)));
}

TEST (UpdateVersions, IsVersionNewer)
{
    for (const char* newer : { "1.14.1", "1.15", "1.15.0.0", "2", "1.14.0.1", "1.15-beta" })
        EXPECT_TRUE (UpdateChecker::isVersionNewer (newer, "1.14.0")) << newer;
    for (const char* notNewer : { "1.14.0", "1.14", "1.14.0.0", "1.9.9", "1.13.99", "1.14.0-rc1", "v2.0", "1.4294967296", "", "1..14" })
        EXPECT_FALSE (UpdateChecker::isVersionNewer (notNewer, "1.14.0")) << notNewer;
}

TEST (UpdateDismissal, RemembersTheDismissedVersion)
{
    ScratchConfig scratch ("update");
    AppSettings settings;
    UpdateChecker checker (settings);
    EXPECT_FALSE (checker.isDismissed (""));
    checker.dismiss ("1.15.0");
    EXPECT_TRUE (checker.isDismissed ("1.15.0"));
    EXPECT_FALSE (checker.isDismissed ("1.15.1"));
    AppSettings reloaded;
    reloaded.load();
    EXPECT_EQ (reloaded.dismissedUpdateVersion, "1.15.0");
}

TEST (UpdateOpenUrl, AddressReachesTheOpenerAsOneArgument)
{
    StubCommands stubs;
    stubs.install ("xdg-open");
    const std::string url = "https://x/\"$(touch pwned)\"`id`\\ '; rm -rf ~";
    UpdateChecker::openURL (url);
    EXPECT_EQ (stubs.args ("xdg-open"), std::vector<std::string> { url });
    EXPECT_FALSE (fs::exists ("pwned"));
}

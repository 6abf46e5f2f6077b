/*
 * Constructing UpdateServer makes a key and a self-signed certificate with openssl, writes a
 * Python script to disk, starts it and reads the port it chose from a pipe, so the server is
 * listening by the time the object exists. SilentServer does the same job in-process with a bare
 * listening socket and no TLS. Both take a free loopback port and publish it through process-wide
 * environment variables, so the latest use() wins and has to come before the check reads them.
 * Both release their process, files or sockets on destruction.
 */
#pragma once
// Stand-ins for the product web host: a real local HTTPS server with a certificate of its
// own that serves update manifests by route, and a server that takes connections and
// never answers. Tests point the update check at them through VANTELO_UPDATE_BASE_URL and
// VANTELO_UPDATE_CA_FILE.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// Handed to posix_spawnp, so openssl and python3 inherit the environment as it stands when each is
// started.
extern char** environ;

/** What the update check waits at most: its delay before an automatic check, and its
    transfer's time-out (each 5 s, app/desktop/update_checker.cpp). A wait never ends before
    its time, so a check that waited one out cannot end sooner than this after it began. */
inline constexpr std::chrono::seconds kUpdateCheckWait { 5 };

class UpdateServer
{
public:
    /** The one server of the test program, started on first use. */
    static UpdateServer& shared()
    {
        // Built on the first call and destroyed at normal program exit. If the constructor throws,
        // the exception reaches the calling test and the next call tries again.
        static UpdateServer server;
        return server;
    }

    /** The base address for a route: the manifest is at <base>/latest-linux.json. */
    std::string base (const std::string& route) const { return origin + "/" + route; }
    std::string origin; // https://127.0.0.1:<port>
    // Self-signed, so the same file is both what the server presents and what a client needs as
    // its authority. It lies in dir and goes when the destructor removes that folder.
    std::filesystem::path certificate;

    /** Points the update check at a route and trusts only this server's certificate. */
    void use (const std::string& route) const
    {
        // setenv copies its strings, so the temporary from base() may end here; the 1 replaces
        // what an earlier use() left.
        setenv ("VANTELO_UPDATE_BASE_URL", base (route).c_str(), 1);
        setenv ("VANTELO_UPDATE_CA_FILE", certificate.c_str(), 1);
    }

    ~UpdateServer()
    {
        // The process is reaped before its folder is removed. The guard matters because kill with
        // pid 0 would signal the test's own process group.
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
        // With an error code, a failed removal is ignored instead of throwing out of a destructor,
        // which would end the program.
        std::error_code ec;
        std::filesystem::remove_all (dir, ec);
    }

private:
    // A raw string, so backslashes reach Python as written. Prefix routes are answered first; only
    // the table's routes and unknown paths check the User-Agent, and a wrong one gets 400. Options
    // travel in the route: base ("status/404/10/trickle") is requested as
    // /status/404/10/trickle/latest-linux.json, giving code 404, size 10 and the slow mode, while
    // without the last part parts[4] is the file name and the page is sent at once. /exact and
    // /toobig pad the same manifest to 65536 and 65537 bytes. /trickle/ promises 100 bytes but
    // sends 10 over 20 seconds, outlasting kUpdateCheckWait.
    static constexpr const char* script = R"PY(
import http.server, ssl, sys, time
routes = {
  "/newer/latest-linux.json": (200, '{"version":"1.15.0","download":{"linux_x86_64":"https://dl.example/v.tar.gz"}}'),
  "/same/latest-linux.json": (200, '{"version":"1.14.0","download":{"linux_x86_64":"https://dl.example/v.tar.gz"}}'),
  "/zeros/latest-linux.json": (200, '{"version":"01.015.000","download":{"linux_x86_64":"https://dl.example/v.tar.gz"}}'),
  "/older/latest-linux.json": (200, '{"version":"1.9.9","download":{"linux_x86_64":"https://dl.example/v.tar.gz"}}'),
  "/html/latest-linux.json": (200, '<html>oops</html>'),
  "/html404/latest-linux.json": (404, '<html>oops</html>'),
  "/error/latest-linux.json": (500, '{}'),
  "/nodownload/latest-linux.json": (200, '{"version":"9.9.9"}'),
  "/numeric/latest-linux.json": (200, '{"version":2,"download":{"linux_x86_64":"https://x/y"}}'),
  "/emptyurl/latest-linux.json": (200, '{"version":"9.9.9","download":{"linux_x86_64":""}}'),
  "/fileurl/latest-linux.json": (200, '{"version":"9.9.9","download":{"linux_x86_64":"file:///etc/passwd"}}'),
  "/ctrlurl/latest-linux.json": (200, '{"version":"9.9.9","download":{"linux_x86_64":"https://x/\\u0001y"}}'),
  "/bidiversion/latest-linux.json": (200, '{"version":"99.0\\u202egnp.exe\\n\\t%s%n","download":{"linux_x86_64":"https://x/y"}}'),
  "/longversion/latest-linux.json": (200, '{"version":"2' + '.0' * 16 + '","download":{"linux_x86_64":"https://x/y"}}'),
  "/digits5000/latest-linux.json": (200, '{"version":"' + '9' * 5000 + '","download":{"linux_x86_64":"https://x/y"}}'),
  "/digits23/latest-linux.json": (200, '{"version":"' + '1' * 23 + '","download":{"linux_x86_64":"https://x/y"}}'),
  "/nested/latest-linux.json": (200, '[' * 200000),
  "/empty/latest-linux.json": (200, ''),
}
big = '{"version":"1.15","download":{"linux_x86_64":"HTTPS://x/y"}}'
routes["/exact/latest-linux.json"] = (200, big + ' ' * (65536 - len(big)))
routes["/toobig/latest-linux.json"] = (200, big + ' ' * (65537 - len(big)))
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/tohttp/"):
            self.send_response(302); self.send_header("Location", "http://127.0.0.1:9/newer/latest-linux.json"); self.end_headers(); return
        if self.path.startswith("/bigheaders/"):
            # A header line of 300,000 bytes, past any client's bound.
            self.send_response(200); self.send_header("X-Filler", "x" * 300000)
            self.end_headers(); self.wfile.write(b"{}"); return
        if self.path.startswith("/garbage/"):
            # A reply that is not HTTP at all: no status line, text and NULs.
            self.wfile.write(b"GARBAGE\0\0\0 not a reply\r\n\r\n"); self.wfile.flush(); self.close_connection = True; return
        if self.path.startswith("/loop/"):
            self.send_response(302); self.send_header("Location", self.path); self.end_headers(); return
        if self.path.startswith("/trickle/"):
            self.send_response(200); self.send_header("Content-Length", "100"); self.end_headers()
            try:
                for _ in range(10):
                    self.wfile.write(b" "); self.wfile.flush(); time.sleep(2)
            except OSError:
                pass
            return
        if self.path.startswith("/status/"):
            # /status/<code>/<bytes>/[trickle/]: that status with a page of that many bytes,
            # sent at once or a byte every two seconds after the first.
            parts = self.path.split("/")
            code, size, trickle = int(parts[2]), int(parts[3]), parts[4] == "trickle"
            data = (b"<html>" + b"x" * size)[:size]
            self.send_response(code); self.send_header("Content-Length", str(len(data))); self.end_headers()
            try:
                if trickle:
                    for i in range(len(data)):
                        self.wfile.write(data[i:i + 1]); self.wfile.flush(); time.sleep(2)
                else:
                    self.wfile.write(data)
            except OSError:
                pass
            return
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

    // Looks argv[0] up in PATH; argv must end with a null pointer. The caller owns the returned
    // process and has to wait for it.
    static pid_t spawn (const char* const* argv, posix_spawn_file_actions_t* actions)
    {
        pid_t child = 0;
        if (posix_spawnp (&child, argv[0], actions, nullptr, const_cast<char**> (argv), environ) != 0)
            throw std::runtime_error (std::string ("cannot start ") + argv[0]);
        return child;
    }

    UpdateServer()
    {
        // In the test's own temporary folder: the server and its files last as long as its
        // process.
        dir = std::filesystem::temp_directory_path() / "update-server";
        // An existing folder is no error. The folder name is fixed, so test processes running side
        // by side need temporary folders of their own.
        std::filesystem::create_directories (dir);
        certificate = dir / "cert.pem";
        const std::string key = (dir / "key.pem").string(), cert = certificate.string();
        {
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init (&quiet);
            posix_spawn_file_actions_addopen (&quiet, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&quiet, 2, "/dev/null", O_WRONLY, 0);
            // -nodes leaves the key unencrypted, so Python loads it without asking for a
            // passphrase. The subjectAltName entry is what clients match when they connect to an
            // IP address.
            const char* argv[] = { "openssl", "req",       "-x509", "-newkey",       "rsa:2048", "-nodes",
                                   "-days",   "2",         "-subj", "/CN=127.0.0.1", "-addext",  "subjectAltName=IP:127.0.0.1",
                                   "-keyout", key.c_str(), "-out",  cert.c_str(),    nullptr };
            const pid_t openssl = spawn (argv, &quiet);
            posix_spawn_file_actions_destroy (&quiet);
            int status = 0;
            // Both files must be complete before Python loads them, so openssl is waited for here.
            waitpid (openssl, &status, 0);
            if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                throw std::runtime_error ("openssl could not make a certificate");
        }
        const std::string scriptPath = (dir / "server.py").string();
        // The temporary stream is flushed and closed at the end of this statement, before python3
        // opens the script.
        std::ofstream (scriptPath) << script;

        int out[2];
        if (pipe (out) != 0)
            throw std::runtime_error ("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The script's standard output becomes the pipe; its standard error stays the test's, so a
        // Python traceback is visible.
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
        const char* argv[] = { "python3", scriptPath.c_str(), cert.c_str(), key.c_str(), nullptr };
        pid = spawn (argv, &actions);
        posix_spawn_file_actions_destroy (&actions);
        // With the parent's write end closed, a script that dies before printing gives end of file
        // below instead of a read that blocks forever.
        close (out[1]);
        std::string port;
        char c;
        // The script prints its port once it is bound and listening, so "40000\n" yields "40000"
        // and connections are accepted from then on. End of file at once leaves port empty, which
        // is reported as a failed start.
        while (read (out[0], &c, 1) == 1 && c != '\n')
            port.push_back (c);
        close (out[0]);
        if (port.empty())
            throw std::runtime_error ("the HTTPS server did not start");
        origin = "https://127.0.0.1:" + port;
    }

    std::filesystem::path dir;
    pid_t pid = 0;
};

/** Accepts connections and never reads or answers, so a check against it waits until its
    time-out or until it is abandoned. */
class SilentServer
{
public:
    SilentServer()
    {
        // Close-on-exec keeps child programs from inheriting the socket and holding the port open.
        fd = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        // The port is still 0 here, so bind picks a free one and getsockname writes it back into
        // address. The kernel completes up to about 16 waiting connections by itself, so a client
        // connects even before waitForConnection is called.
        if (fd < 0 || bind (fd, reinterpret_cast<sockaddr*> (&address), length) != 0 || listen (fd, 16) != 0
            || getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            throw std::runtime_error ("cannot listen");
        origin = "https://127.0.0.1:" + std::to_string (ntohs (address.sin_port));
    }
    // Closing the connections ends a client's wait, so the server must outlive the check that is
    // meant to hang.
    ~SilentServer()
    {
        for (int c : accepted)
            close (c);
        close (fd);
    }

    /** Whether a client has connected within the limit; the connection is kept open. */
    bool waitForConnection (int limitMs = 10000)
    {
        // Both a time-out (0) and a poll error (-1) give false. Each call takes one connection, so
        // a second call waits for another client.
        pollfd p { fd, POLLIN, 0 };
        if (poll (&p, 1, limitMs) != 1)
            return false;
        const int c = accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0)
            accepted.push_back (c);
        return c >= 0;
    }
    // The object owns its descriptors; a copy would close them a second time.
    SilentServer (const SilentServer&) = delete;
    SilentServer& operator= (const SilentServer&) = delete;

    /** Points the update check at this server. */
    void use() const { setenv ("VANTELO_UPDATE_BASE_URL", origin.c_str(), 1); }

    std::string origin;

private:
    int fd = -1;
    // Held only to keep the connections open until destruction; nothing reads from them.
    std::vector<int> accepted;
};

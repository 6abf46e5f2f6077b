#include "desktop/update_checker.h"

#include "threads/guarded_thread.h"
#include "store/app_settings.h"
#include "desktop/child_process.h"
#include "threads/ui_poster.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
constexpr const char* kProductHost = "https://www.vantelo.app";
constexpr size_t kMaxBody = 65536;
// How long the check waits for a connection, and for the whole reply; its causes say it in
// whole seconds.
constexpr long kReplyTimeoutMs = 5000;
static_assert (kReplyTimeoutMs % 1000 == 0);

/** The functions of libcurl the check calls. The library is opened by the first check, not
    linked: with its TLS, LDAP and SSH libraries it is some seventeen shared libraries that
    the loader would otherwise map and relocate before the window can show, for a request
    made seconds later. */
struct CurlLibrary
{
    decltype (&::curl_global_init) globalInit;
    decltype (&::curl_easy_init) easyInit;
    decltype (&::curl_easy_setopt) easySetopt;
    decltype (&::curl_easy_perform) easyPerform;
    decltype (&::curl_easy_getinfo) easyGetinfo;
    decltype (&::curl_easy_cleanup) easyCleanup;
    decltype (&::curl_easy_strerror) easyStrerror;
};

template <typename Function>
bool resolve (void* library, const char* name, Function& slot)
{
    slot = reinterpret_cast<Function> (::dlsym (library, name));
    return slot != nullptr;
}

/** Opened and initialised once, by the first caller; null when the library or one of its
    functions is missing, and then every check fails like one without a network. */
const CurlLibrary* curlLibrary()
{
    static CurlLibrary table {};
    static bool loaded = false;
    static std::once_flag once;
    std::call_once (once, [] {
        void* library = ::dlopen ("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        if (! (resolve (library, "curl_global_init", table.globalInit) && resolve (library, "curl_easy_init", table.easyInit)
               && resolve (library, "curl_easy_setopt", table.easySetopt)
               && resolve (library, "curl_easy_perform", table.easyPerform)
               && resolve (library, "curl_easy_getinfo", table.easyGetinfo)
               && resolve (library, "curl_easy_cleanup", table.easyCleanup)
               && resolve (library, "curl_easy_strerror", table.easyStrerror)))
        {
            ::dlclose (library);
            return;
        }
        table.globalInit (CURL_GLOBAL_ALL);
        loaded = true;
    });
    return loaded ? &table : nullptr;
}

/** Asked by the network library about once a second while it waits, more often while data
    flows; a non-zero answer ends the transfer. */
int curlProgressCb (void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*> (abort)->load() ? 1 : 0;
}

/** The body as it arrives, and whether a larger one was cut off. */
struct Body
{
    const CurlLibrary* lib = nullptr;
    CURL* curl = nullptr;
    std::string text;
    bool tooLarge = false;
    long refusedStatus = 0; // a reply whose body was not read, for its status is not the manifest's
};

size_t curlWriteCb (char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<Body*> (target);
    const size_t n = size * count;
    // Only the body of a 200 reply is a manifest; any other status is the cause whatever its
    // page holds, so the page is not read (a redirect's is never handed here).
    long status = 0;
    body->lib->easyGetinfo (body->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
    {
        body->refusedStatus = status;
        return 0;
    }
    if (body->text.size() + n > kMaxBody)
    {
        body->tooLarge = true;
        return 0;
    }
    body->text.append (data, n);
    return n;
}

/** The body of a 200 reply, or why there is none. */
struct Reply
{
    std::optional<std::string> body;
    std::string cause;
};

/** Text from the server as a message may quote it: printable ASCII only, cut short, so
    that neither a line break nor a control can reach the log or the toast. */
std::string quotedFromServer (const std::string& text, size_t limit = 16)
{
    std::string shown;
    for (const char c : text.substr (0, limit))
        shown += c >= 0x20 && c < 0x7f ? c : '?';
    return text.size() > limit ? shown + "\u2026" : shown;
}

/** Why a transfer that ended with rc gave no manifest, in the words a user reads. */
std::string transferCause (const CurlLibrary& lib, CURL* curl, CURLcode rc, const Body& body, long status)
{
    switch (rc)
    {
        case CURLE_OPERATION_TIMEDOUT:
        {
            const std::string within = " within " + std::to_string (kReplyTimeoutMs / 1000) + " s";
            return (status == 0 && body.text.empty() ? "no reply" : "no full reply") + within;
        }
        case CURLE_WRITE_ERROR:
            if (body.tooLarge)
                return "a manifest over " + std::to_string (kMaxBody) + " bytes";
            break;
        case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
        case CURLE_OUT_OF_MEMORY:
        {
            // The library refuses a reply's header lines past its own bound (100 KB in all)
            // with this code, before any body arrives: that, not the memory, is the cause.
            if (body.text.empty())
                return "a reply from the update server whose headers are too large";
            break;
        }
        case CURLE_UNSUPPORTED_PROTOCOL:
        {
            // Only https is allowed anywhere, so an address refused is a redirect's: the
            // one the transfer had moved on to when it stopped. Where that is still https,
            // nothing was refused for its protocol: the reply itself was no HTTP (no status
            // line, taken as the HTTP/0.9 that is not allowed).
            char* target = nullptr;
            lib.easyGetinfo (curl, CURLINFO_EFFECTIVE_URL, &target);
            const std::string address = target != nullptr ? target : "";
            const size_t colon = address.find ("://");
            if (colon == 5 && std::equal (address.begin(), address.begin() + 5, "https", [] (char a, char b) {
                    return std::tolower (static_cast<unsigned char> (a)) == b;
                }))
                return "a reply from the update server that is not HTTP";
            // No redirect was followed: the address the program was given is not https.
            long redirects = 0;
            lib.easyGetinfo (curl, CURLINFO_REDIRECT_COUNT, &redirects);
            if (redirects == 0)
                return colon == std::string::npos || colon == 0
                    ? std::string ("an update address that is not https refused")
                    : "an update address over " + quotedFromServer (address.substr (0, colon)) + " refused (only https is used)";
            if (colon == std::string::npos || colon == 0)
                return "a redirect to another protocol refused";
            return "a redirect to " + quotedFromServer (address.substr (0, colon)) + " refused";
        }
        case CURLE_COULDNT_RESOLVE_HOST: return "the update server's name not found";
        case CURLE_COULDNT_CONNECT: return "no connection to the update server";
        case CURLE_PEER_FAILED_VERIFICATION: return "the update server's certificate not trusted";
        case CURLE_ABORTED_BY_CALLBACK: return "abandoned";
        default: break;
    }
    return lib.easyStrerror (rc);
}

/** The body of a 200 reply, or the cause of its absence. */
Reply httpGetJSON (const std::atomic<bool>* abort)
{
    const CurlLibrary* lib = curlLibrary();
    if (lib == nullptr)
        return { std::nullopt, "the network library libcurl.so.4 could not be loaded" };
    CURL* curl = lib->easyInit();
    if (curl == nullptr)
        return { std::nullopt, "the network library could not start a request" };

    const char* base = std::getenv ("VANTELO_UPDATE_BASE_URL");
    const std::string url = std::string (base != nullptr && *base != '\0' ? base : kProductHost) + "/latest-linux.json";
    Body body;
    body.lib = lib;
    body.curl = curl;
    lib->easySetopt (curl, CURLOPT_URL, url.c_str());
    lib->easySetopt (curl, CURLOPT_WRITEFUNCTION, curlWriteCb);
    lib->easySetopt (curl, CURLOPT_WRITEDATA, &body);
    lib->easySetopt (curl, CURLOPT_TIMEOUT_MS, kReplyTimeoutMs);
    lib->easySetopt (curl, CURLOPT_CONNECTTIMEOUT_MS, kReplyTimeoutMs);
    lib->easySetopt (curl, CURLOPT_FOLLOWLOCATION, 1L);
    // The manifest names what the user is sent to download: it must never arrive over a
    // connection that a redirect downgraded.
    lib->easySetopt (curl, CURLOPT_PROTOCOLS_STR, "https");
    lib->easySetopt (curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    lib->easySetopt (curl, CURLOPT_MAXREDIRS, 5L);
    lib->easySetopt (curl, CURLOPT_USERAGENT, "Vantelo/Linux");
    lib->easySetopt (curl, CURLOPT_NOSIGNAL, 1L);
    if (abort != nullptr)
    {
        lib->easySetopt (curl, CURLOPT_XFERINFOFUNCTION, curlProgressCb);
        lib->easySetopt (curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*> (abort));
        lib->easySetopt (curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (const char* ca = std::getenv ("VANTELO_UPDATE_CA_FILE"); ca != nullptr && *ca != '\0')
        lib->easySetopt (curl, CURLOPT_CAINFO, ca);
    else
        for (const char* bundle :
             { "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem" })
            if (access (bundle, R_OK) == 0)
            {
                lib->easySetopt (curl, CURLOPT_CAINFO, bundle);
                break;
            }

    const CURLcode rc = lib->easyPerform (curl);
    long status = 0;
    lib->easyGetinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    Reply reply;
    // A final status other than 200 is the cause, whatever became of its body (cut off
    // unread, slow, or none); a redirect's is not final.
    const bool refused = body.refusedStatus != 0 || (status >= 200 && status != 200 && (status < 300 || status >= 400));
    if (refused && rc != CURLE_ABORTED_BY_CALLBACK)
        reply.cause = "HTTP " + std::to_string (status);
    else if (rc != CURLE_OK)
        reply.cause = transferCause (*lib, curl, rc, body, status);
    else if (status != 200)
        reply.cause = "HTTP " + std::to_string (status);
    else if (body.text.empty())
        reply.cause = "an empty manifest";
    else
        reply.body = std::move (body.text);
    lib->easyCleanup (curl);
    return reply;
}

/** Only an https address without control characters may go to the desktop's opener. */
bool isAcceptableDownloadUrl (const std::string& url)
{
    if (url.size() < 8)
        return false;
    for (size_t i = 0; i < 8; ++i)
        if (static_cast<char> (std::tolower (static_cast<unsigned char> (url[i]))) != "https://"[i])
            return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Longer than any version this program will carry; each part stays far below int's range.
constexpr size_t kMaxVersionLength = 32;
constexpr size_t kMaxVersionPartDigits = 6;

/** Digits and dots only ("1.15.0"), no part empty or too long: the manifest's text is shown
    as the offered version, so bidi controls, line breaks or format signs must not pass. */
bool isVersionText (const std::string& version)
{
    if (version.empty() || version.size() > kMaxVersionLength)
        return false;
    size_t digits = 0;
    for (const char c : version)
    {
        if (c == '.')
        {
            if (digits == 0)
                return false;
            digits = 0;
        }
        else if (c >= '0' && c <= '9' && ++digits <= kMaxVersionPartDigits)
            continue;
        else
            return false;
    }
    return digits != 0;
}

/** The parts of a version that isVersionText accepts. */
std::vector<int> versionComponents (const std::string& version)
{
    std::vector<int> parts { 0 };
    for (const char c : version)
        if (c == '.')
            parts.push_back (0);
        else
            parts.back() = parts.back() * 10 + (c - '0');
    return parts;
}

/** The version as it is compared, each part without leading zeros ("01.015.000" is
    1.15.0): what the banner offers and a dismissal remembers. */
std::string versionAsCompared (const std::string& version)
{
    std::string shown;
    for (const int part : versionComponents (version))
        shown += (shown.empty() ? "" : ".") + std::to_string (part);
    return shown;
}

} // namespace

UpdateChecker::UpdateChecker (AppSettings& s) : settings (s)
{}

UpdateChecker::~UpdateChecker()
{
    stop();
}

bool UpdateChecker::isVersionNewer (const std::string& latest, const std::string& current)
{
    if (! isVersionText (latest) || ! isVersionText (current))
        return false;
    const auto a = versionComponents (latest), b = versionComponents (current);
    for (size_t i = 0; i < std::max (a.size(), b.size()); ++i)
    {
        const int x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

namespace
{
/** A check that found nothing for cause: said in one line on standard error. */
UpdateChecker::Outcome checkFailed (std::string cause)
{
    std::fprintf (stderr, "[Vantelo] Update check failed: %s\n", cause.c_str());
    return { UpdateChecker::Status::Failed, std::nullopt, std::move (cause) };
}

/** What the manifest offers, or why it offers nothing usable. */
UpdateChecker::Outcome readManifest (const std::string& body)
{
    using Status = UpdateChecker::Status;
    nlohmann::json j;
    try
    {
        j = nlohmann::json::parse (body);
    }
    catch (const std::exception& e)
    {
        // The parser's own words say where; the toast says what.
        std::fprintf (stderr, "[Vantelo] Update check parse failed: %s\n", e.what());
        return { Status::Failed, std::nullopt, "a manifest that is not JSON" };
    }
    const auto version = j.is_object() ? j.find ("version") : j.end();
    if (version == j.end())
        return checkFailed ("a manifest without a version");
    const std::string latest = version->is_string() ? version->get<std::string>() : version->dump();
    if (! version->is_string() || ! isVersionText (latest))
        return checkFailed ("version \"" + quotedFromServer (latest) + "\" not understood");
    if (! UpdateChecker::isVersionNewer (latest, UpdateChecker::currentVersion))
        return { Status::UpToDate, std::nullopt, {} };
    const auto download = j.find ("download");
    const bool hasDownload = download != j.end() && download->is_object();
    const auto linuxEntry = hasDownload ? download->find ("linux_x86_64") : j.end();
    if (! hasDownload || linuxEntry == download->end() || ! linuxEntry->is_string() || linuxEntry->get<std::string>().empty())
        return checkFailed ("a manifest without a Linux download");
    const std::string url = linuxEntry->get<std::string>();
    if (! isAcceptableDownloadUrl (url))
        return checkFailed ("a download address that is not a plain https address");
    return { Status::UpdateAvailable, UpdateChecker::UpdateInfo { versionAsCompared (latest), url }, {} };
}
} // namespace

UpdateChecker::Outcome UpdateChecker::fetchAndParse (const std::atomic<bool>* abort)
{
    const auto reply = httpGetJSON (abort);
    // An abandoned check is nobody's failure: nothing is said.
    if (abort != nullptr && abort->load())
        return { Status::Failed, std::nullopt, "abandoned" };
    return reply.body ? readManifest (*reply.body) : checkFailed (reply.cause);
}

void UpdateChecker::checkAsync (Callback callback)
{
    start (std::move (callback), false);
}

void UpdateChecker::checkAfterDelay (Callback callback)
{
    start (std::move (callback), true);
}

void UpdateChecker::start (Callback callback, bool delayed)
{
    if (! callback)
        return;
    std::lock_guard<std::mutex> lock (mutex);
    if (stopping)
        return;
    // Threads of checks that have ended are joined here, so the list stays short.
    for (auto it = checks.begin(); it != checks.end();)
        if (it->finished->load())
        {
            it->thread.join();
            it = checks.erase (it);
        }
        else
            ++it;
    auto finished = std::make_shared<std::atomic<bool>> (false);
    std::thread thread = vantelo::startGuardedThread (
        "update check",
        [this, callback = std::move (callback), delayed, finished]() mutable {
            run (std::move (callback), delayed);
            finished->store (true);
        },
        [finished] (const char*) { finished->store (true); });
    // A check that could not start is one that found nothing; the failure was reported.
    if (thread.joinable())
        checks.push_back ({ std::move (thread), finished });
}

void UpdateChecker::run (Callback callback, bool delayed)
{
    if (delayed)
    {
        // A condition variable rather than a sleep, so that stop() need not wait it out.
        std::unique_lock<std::mutex> lock (mutex);
        if (stopRequested.wait_for (lock, std::chrono::seconds (5), [this] { return stopping.load(); }))
            return;
    }
    auto outcome = fetchAndParse (&stopping);
    if (stopping)
        return;
    vantelo::UiPoster::post ([callback = std::move (callback), outcome = std::move (outcome)] { callback (outcome); });
}

void UpdateChecker::stop()
{
    std::vector<Check> running;
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        running.swap (checks);
    }
    stopRequested.notify_all();
    for (auto& check : running)
        check.thread.join();
}

void UpdateChecker::dismiss (const std::string& version)
{
    settings.setDismissedUpdateVersion (version);
}

bool UpdateChecker::isDismissed (const std::string& version) const
{
    return ! version.empty() && version == settings.dismissedUpdateVersion;
}

void UpdateChecker::openURL (const std::string& url)
{
    vantelo::startWithoutWaiting ({ "xdg-open", url });
}

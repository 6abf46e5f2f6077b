#pragma once
// Asks the product web host whether a newer version exists. Each check runs on a thread
// of the checker's own and hands its outcome to the UI thread through the UI poster;
// stop() (also run by the destructor) abandons the checks in flight and joins their
// threads, so none is still inside the network library when the program exits.
//
// Test settings (environment): VANTELO_UPDATE_BASE_URL replaces the scheme and host of
// the manifest address ("/latest-linux.json" is appended); VANTELO_UPDATE_CA_FILE names
// the only CA bundle to trust.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class AppSettings;

class UpdateChecker
{
public:
    struct UpdateInfo
    {
        std::string version; // as compared: each part without leading zeros
        std::string downloadUrl;
        bool operator== (const UpdateInfo&) const = default;
    };

    /** Why a check offers nothing: a manual check tells "up to date" from "failed". */
    enum class Status
    {
        UpdateAvailable,
        UpToDate,
        Failed
    };

    struct Outcome
    {
        Status status = Status::Failed;
        std::optional<UpdateInfo> info; // set exactly when status is UpdateAvailable
        std::string cause; // why a Failed check found nothing ("HTTP 404"), for the toast
    };

    using Callback = std::function<void (const Outcome&)>;

    explicit UpdateChecker (AppSettings& settings);
    ~UpdateChecker();
    UpdateChecker (const UpdateChecker&) = delete;
    UpdateChecker& operator= (const UpdateChecker&) = delete;

    /** Starts a check now; its callback runs later on the UI thread. */
    void checkAsync (Callback callback);
    /** The same after a wait of five seconds (cut short by stop). */
    void checkAfterDelay (Callback callback);

    /** Abandons every check in flight: a waiting check ends at once, a transfer within
        about a second (the network library asks about aborting that often while it
        waits), and none posts its outcome any more. Returns when their threads have
        ended. Checks asked for afterwards do not start. */
    void stop();

    void dismiss (const std::string& version);
    bool isDismissed (const std::string& version) const;

    /** Hands the address to the desktop's opener as its one argument, without a shell and
        without waiting for it. */
    static void openURL (const std::string& url);

    /** The running version the manifest is compared with, and the window shows. */
    static constexpr const char* currentVersion = VANTELO_VERSION;

    /** The check itself, on the calling thread (what the check threads run). A transfer
        in progress is given up, as Failed, once the abort flag is set. A check that fails
        otherwise names its cause in one "[Vantelo]" line on standard error. */
    static Outcome fetchAndParse (const std::atomic<bool>* abort = nullptr);
    /** Whether latest is a later version than current; false unless both are digits and
        dots ("1.15.0") of at most 32 characters. A manifest with any other version fails. */
    static bool isVersionNewer (const std::string& latest, const std::string& current);

private:
    struct Check
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void start (Callback callback, bool delayed);
    void run (Callback callback, bool delayed);

    AppSettings& settings;
    std::mutex mutex; // guards checks and the start of new ones against stop
    std::condition_variable stopRequested;
    std::atomic<bool> stopping { false };
    std::vector<Check> checks;
};

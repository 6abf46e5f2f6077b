#pragma once
// Asks the product web host whether a newer version exists. Each check runs on a
// detached thread and hands its outcome to the UI thread through the UI poster.
//
// Test settings (environment): VANTELO_UPDATE_BASE_URL replaces the scheme and host of
// the manifest address ("/latest-linux.json" is appended); VANTELO_UPDATE_CA_FILE names
// the only CA bundle to trust.

#include <functional>
#include <optional>
#include <string>

class AppSettings;

class UpdateChecker
{
public:
    struct UpdateInfo
    {
        std::string version;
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
        std::optional<UpdateInfo> info;  // set exactly when status is UpdateAvailable
    };

    using Callback = std::function<void (const Outcome&)>;

    explicit UpdateChecker (AppSettings& settings);

    void checkAsync (Callback callback);
    void checkAfterDelay (Callback callback);

    void dismiss (const std::string& version);
    bool isDismissed (const std::string& version) const;

    /** Opens the address in the desktop's browser and waits for the opener to return. */
    static void openURL (const std::string& url);

    /** The running version the manifest is compared with. */
    static constexpr const char* currentVersion = "1.14.0";

    /** The check itself, on the calling thread (what the detached threads run). */
    static Outcome fetchAndParse();
    static bool isVersionNewer (const std::string& latest, const std::string& current);

private:
    AppSettings& settings;
};

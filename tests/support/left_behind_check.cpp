// Fails a test that leaves a process-wide setting changed for the tests after it: the
// environment, the current folder, the file-creation mask, the file-size and address-space
// limits. The test programs run as one process in a shuffled order, so such a test would
// otherwise fail (or pass) some other test, depending on the order; here the test that
// changed the setting is the one that fails, in any order. A test gives back what it changes
// through the guards of support/scoped_settings.h; after a leak is reported the environment,
// folder and mask are put back, so that it fails no other test.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

extern char** environ;

namespace
{
struct ProcessSettings
{
    std::map<std::string, std::string> environment;
    std::string folder;
    mode_t mask = 0;
    rlim_t fileSize = 0, addressSpace = 0;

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
        rlimit limit {};
        getrlimit (RLIMIT_FSIZE, &limit);
        s.fileSize = limit.rlim_cur;
        getrlimit (RLIMIT_AS, &limit);
        s.addressSpace = limit.rlim_cur;
        return s;
    }

    /** What differs from before, one phrase a setting. */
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
        if (fileSize != before.fileSize)
            note ("file-size limit changed");
        if (addressSpace != before.addressSpace)
            note ("address-space limit changed");
        return out;
    }
};

class LeftBehindCheck : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { before = ProcessSettings::now(); }
    void OnTestEnd (const ::testing::TestInfo& test) override
    {
        const std::string changes = ProcessSettings::now().changesSince (before);
        if (changes.empty())
            return;
        ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " left behind: " << changes;
        // Put the environment, folder and mask back, so that one leak fails one test.
        for (const auto& [name, value] : ProcessSettings::now().environment)
            if (! before.environment.count (name))
                unsetenv (name.c_str());
        for (const auto& [name, value] : before.environment)
            setenv (name.c_str(), value.c_str(), 1);
        if (chdir (before.folder.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << before.folder;
        umask (before.mask);
    }

    ProcessSettings before;
};

[[maybe_unused]] const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append (new LeftBehindCheck);
    return true;
}();
} // namespace

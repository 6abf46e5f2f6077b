// The cost of reaching the program's own files by the walk every write takes: a settings
// file read as the program reads it (the walk, then the read and the parse) against the
// same read and parse without the walk, and the walk alone, on a path as deep as
// ~/.config/vantelo/app-settings.json, plain and through a link of the user's own.
//   bench_read_walk [FOLDER]   makes its files under FOLDER (the temporary folder when
//                              none), times 9 batches of 2,000 reads each, prints medians

#include "store/json_file.h"
#include "vantelo/write_path.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kBatches = 9, kReads = 2000;

/** The median over kBatches of one call's time in microseconds. */
double medianMicroseconds (const std::function<void()>& call)
{
    std::vector<double> batches;
    for (int b = 0; b < kBatches; ++b)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReads; ++i)
            call();
        batches.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count() / kReads);
    }
    std::sort (batches.begin(), batches.end());
    return batches[kBatches / 2];
}

/** The read and parse the program did before the walk: open by the name, read, parse. */
nlohmann::json plainRead (const std::string& path)
{
    std::string text;
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    char block[4096];
    for (ssize_t n; fd >= 0 && (n = ::read (fd, block, sizeof block)) > 0;)
        text.append (block, static_cast<size_t> (n));
    if (fd >= 0)
        ::close (fd);
    return nlohmann::json::parse (text);
}
} // namespace

int main (int argc, char** argv)
{
    const fs::path root = (argc > 1 ? fs::path (argv[1]) : fs::temp_directory_path()) / ("read-walk-" + std::to_string (getpid()));
    const fs::path config = root / "home" / "user" / ".config" / "vantelo";
    fs::create_directories (config);
    std::ofstream (config / "app-settings.json") << R"({"version": 1, "exportFormat": "flac", "exportBitDepth": 24,
  "lastExportDir": "/home/user/Music/exports", "lastInputDir": "/home/user/Recordings",
  "dismissedUpdateVersion": "", "windowX": 80, "windowY": 60, "windowWidth": 1280, "windowHeight": 800})";
    fs::create_symlink (root / "home" / "user" / ".config", root / "linked");
    const std::string plain = (config / "app-settings.json").string();
    const std::string linked = (root / "linked" / "vantelo" / "app-settings.json").string();

    const fs::path parts (plain);
    std::printf ("path of %zu parts (%zu bytes); %d batches of %d reads, medians per read\n",
                 static_cast<size_t> (std::distance (parts.begin(), parts.end())) - 1,
                 plain.size(),
                 kBatches,
                 kReads);
    for (const auto& [what, where] : { std::pair<const char*, std::string> ("plain", plain), { "through a link", linked } })
    {
        // A structured binding cannot be captured by clang 14: the lambdas take a name of it.
        const std::string& path = where;
        const double walk = medianMicroseconds ([&] { (void) vantelo::resolveReadPath (path); });
        const double withWalk = medianMicroseconds ([&] { (void) vantelo::readJsonFile (path); });
        const double without = medianMicroseconds ([&] { (void) plainRead (path); });
        std::printf ("%-15s walk alone %6.2f us; read and parse: with the walk %6.2f us, without %6.2f us (+%.2f us, %.0f %%)\n",
                     what,
                     walk,
                     withWalk,
                     without,
                     withWalk - without,
                     100.0 * (withWalk - without) / without);
    }
    fs::remove_all (root);
    return 0;
}

#pragma once
// A private scratch folder for one fuzzing process, made on first use.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz
{
inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vantelo_fuzz_XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }();
    return folder;
}

/** Replaces the file's contents with the bytes; aborts when it cannot (a broken run, not
    a finding). */
inline void writeFile (const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite (data, 1, size, f) != size) || std::fclose (f) != 0)
        std::abort();
}
} // namespace fuzz

/*
 * Converts and takes apart paths by their text alone, never asking the disk.
 */
#include "store/path_utf8.h"

namespace vantelo
{
std::filesystem::path utf8ToPath (const std::string& utf8)
{
    return std::filesystem::path (utf8);
}

std::string pathToUtf8 (const std::filesystem::path& path)
{
    return path.native();
}

bool namesNoFile (const std::filesystem::path& path)
{
    const auto leaf = path.filename();
    return leaf.empty() || leaf == "." || leaf == "..";
}

std::filesystem::path folderOf (const std::filesystem::path& path)
{
    // For "a.json" parent_path() is empty, which no directory call can open; "exp/" gives "exp".
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path (".");
}
} // namespace vantelo

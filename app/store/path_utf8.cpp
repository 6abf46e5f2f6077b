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
} // namespace vantelo

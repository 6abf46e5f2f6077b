// Planted for the shared-unit check: a file that never shares a unit with first.cpp or
// second.cpp, so its file-local name of the same spelling is allowed.
#include <string>
#include <vector>

namespace planted
{
namespace
{
bool contains (const std::vector<std::string>& chain, const std::string& id)
{
    for (const auto& each : chain)
        if (each == id)
            return true;
    return false;
}
} // namespace

bool apartUse (const std::vector<std::string>& chain)
{
    return contains (chain, "lowpass");
}
} // namespace planted

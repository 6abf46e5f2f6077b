// Planted for the shared-unit check: names this file keeps to itself, three of which
// second.cpp keeps too.
#include <algorithm>
#include <string>
#include <vector>

#define PLANTED_LIMIT 4

namespace planted
{
namespace
{
bool contains (const std::vector<std::string>& chain, const char* id)
{
    const int count = static_cast<int> (chain.size());
    return count < PLANTED_LIMIT && std::find (chain.begin(), chain.end(), id) != chain.end();
}

struct Band
{
    int low;
};

constexpr int kOnlyHere = 1;
} // namespace

int firstUse (const std::vector<std::string>& chain)
{
    return contains (chain, "reverb") ? Band { kOnlyHere }.low : 0;
}
} // namespace planted

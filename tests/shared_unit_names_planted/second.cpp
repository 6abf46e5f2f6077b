// Planted for the shared-unit check: the same file-local names as first.cpp, declared in
// the other ways a file keeps a name to itself.
#include <algorithm>
#include <string>
#include <vector>

#define PLANTED_LIMIT 8

namespace planted
{
static bool contains (const std::vector<std::string>& chain, const std::string& id)
{
    const int count = static_cast<int> (chain.size());
    return count < PLANTED_LIMIT && std::find (chain.begin(), chain.end(), id) != chain.end();
}

namespace
{
struct Band
{
    float low;
};
} // namespace

int secondUse (const std::vector<std::string>& chain)
{
    return contains (chain, std::string ("delay")) ? static_cast<int> (Band { 1.0f }.low) : 0;
}
} // namespace planted

// Planted for the shared-unit check: the same file-local names as first.cpp, declared in
// the other ways a file keeps a name to itself, and a file-local overload of a function
// planted.h declares.
#include "planted.h"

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

float widen (float x)
{
    return x * 4.0f;
}
} // namespace

constexpr int kBlockSize = 128;
using Sample = double;
enum
{
    kChannels = 1
};
class Window
{
public:
    double seconds = 1.0;
};

float scale (double x)
{
    return static_cast<float> (x);
}

int secondUse (const std::vector<std::string>& chain)
{
    const float scaled = scale (2.0f) + widen (1.0f);
    return contains (chain, std::string ("delay")) ? static_cast<int> (Band { scaled }.low + Window {}.seconds) + kChannels : 0;
}
} // namespace planted

// Planted for the shared-unit check: names this file keeps to itself, which second.cpp
// keeps too, and a namespace it opens for the files after it.
#include "planted.h"

#include <algorithm>
#include <string>
#include <vector>

#define PLANTED_LIMIT 4

namespace planted
{
namespace fast
{
inline float scale (float x)
{
    return x * 2.0f;
}
} // namespace fast

// second.cpp's call scale (2.0f) means scale (double) below; after this file in one unit it
// finds fast::scale (float), a better match.
using namespace fast;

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

// Private to this file only because no header names them: alone each file compiles, in one
// unit the second declaration of each is an error (or, for the alias, a quiet agreement).
constexpr int kBlockSize = 64;
using Sample = float;
enum
{
    kChannels = 2
};
class Window
{
public:
    int frames = kBlockSize;
};

int firstUse (const std::vector<std::string>& chain)
{
    // Means the header's widen (double): in a unit after second.cpp it finds that file's
    // widen (float).
    const float wide = widen (2.0f);
    return contains (chain, "reverb") ? Band { kOnlyHere }.low + Window {}.frames + kChannels + static_cast<int> (wide) : 0;
}
} // namespace planted

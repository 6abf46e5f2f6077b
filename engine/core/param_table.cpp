/*
 * Keeps named parameter ranges in one linked list whose order follows only from the names and the
 * sequence in which they were added. Every new name goes through insertNew, which lets
 * growForOneMore settle the bucket count before placeInBucketOrder picks the spot. Buckets are not
 * stored: they are worked out from hashOf and bucketCount when placing, while lookups just compare
 * names along the list. channelTable and paramTableOrder fill fresh tables by the same path.
 */
#include "core/param_table.h"

#include "vantelo/param_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace vantelo
{
namespace
{
// The bucket counts the table may take. Small requests round up through the first row;
// larger ones take the next entry of the second (the start of libstdc++'s prime list,
// far beyond any module's parameter count).
constexpr unsigned char kSmallBuckets[] = { 2, 2, 2, 3, 5, 5, 7, 7, 11, 11, 11, 11, 13, 13 };
constexpr size_t kPrimes[] = { 17,   19,   23,   29,   31,   37,   41,   43,   47,   53,   59,   61,   67,   71,   73,
                               79,   83,   89,   97,   103,  109,  113,  127,  137,  139,  149,  157,  167,  179,  193,
                               199,  211,  227,  241,  257,  277,  293,  313,  337,  359,  383,  409,  439,  467,  503,
                               541,  577,  619,  661,  709,  761,  823,  887,  953,  1031, 1109, 1193, 1289, 1381, 1493,
                               1613, 1741, 1879, 2029, 2179, 2357, 2549, 2753, 2971, 3209, 3469, 3739, 4027, 4349 };

// Folds the top 17 bits into the bottom 17, which a multiplication cannot do because its carries
// only move upwards.
uint64_t shiftMix (uint64_t v)
{
    return v ^ (v >> 47);
}
} // namespace

uint64_t ParamTable::hashOf (std::string_view name)
{
    // MurmurHash2-64 as libstdc++ hashes strings, little-endian loads, fixed seed.
    constexpr uint64_t mul = (uint64_t { 0xc6a4a793u } << 32) + 0x5bd1e995u;
    const size_t len = name.size();
    const char* p = name.data();
    const char* const alignedEnd = p + (len & ~size_t { 7 });
    uint64_t hash = 0xc70f6907u ^ (static_cast<uint64_t> (len) * mul);
    for (; p != alignedEnd; p += 8)
    {
        uint64_t word = 0;
        // Shifting bytes in from the highest down gives the little-endian value on any machine and
        // at any alignment; without the unsigned cast, bytes above 127 could be sign-extended and
        // change the hash.
        for (int b = 7; b >= 0; --b)
            word = (word << 8) + static_cast<unsigned char> (p[b]);
        hash ^= shiftMix (word * mul) * mul;
        hash *= mul;
    }
    if (const size_t tail = len & 7; tail != 0)
    {
        // A 10-byte name has one full word and leaves 2 bytes here, at p, which now equals
        // alignedEnd.
        uint64_t word = 0;
        for (size_t b = tail; b-- > 0;)
            word = (word << 8) + static_cast<unsigned char> (p[b]);
        hash ^= word;
        hash *= mul;
    }
    return shiftMix (shiftMix (hash) * mul);
}

ParamTable::ParamTable (std::initializer_list<value_type> init)
{
    for (const auto& [name, range] : init)
        try_emplace (name, range);
}

size_t ParamTable::nextBucketCount (size_t wanted)
{
    if (wanted < std::size (kSmallBuckets))
    {
        if (wanted == 0)
            return 1;
        nextResize = kSmallBuckets[wanted];
        return kSmallBuckets[wanted];
    }
    // Leaving the last prime out of the search keeps next on a real entry. Once it is reached the
    // limit becomes the largest size_t, so a table of 4349 buckets grows no more.
    const auto* const last = std::end (kPrimes) - 1;
    const auto* next = std::lower_bound (std::begin (kPrimes), last, wanted);
    nextResize = next == last ? static_cast<size_t> (-1) : *next;
    return *next;
}

void ParamTable::growForOneMore()
{
    const size_t wanted = entries.size() + 1;
    if (wanted <= nextResize)
        return;
    const size_t minBuckets = std::max<size_t> (wanted, nextResize != 0 ? 0 : 11);
    if (minBuckets < bucketCount)
    {
        nextResize = bucketCount;
        return;
    }
    // The first entry asks for max(12, 2) = 12 and gets 13 buckets; the fourteenth asks for
    // max(15, 26) = 26 and gets 29.
    bucketCount = nextBucketCount (std::max<size_t> (minBuckets + 1, bucketCount * 2));
    // Re-placing every entry, in the old order, under the new bucket count.
    std::list<value_type> old;
    // Nodes are relinked, not copied, so references and iterators to entries survive a regrowth.
    old.swap (entries);
    while (! old.empty())
        placeInBucketOrder (entries, old.begin(), old);
}

void ParamTable::placeInBucketOrder (std::list<value_type>& list, iterator node, std::list<value_type>& from) const
{
    const size_t bucket = bucketOf (*node);
    // The first match heads its bucket's run, so splicing in front of it keeps the run unbroken.
    const auto group = std::find_if (list.begin(), list.end(), [&] (const value_type& e) { return bucketOf (e) == bucket; });
    list.splice (group != list.end() ? group : list.begin(), from, node);
}

ParamTable::iterator ParamTable::insertNew (const std::string& name, ParamRange range)
{
    growForOneMore();
    std::list<value_type> one;
    one.emplace_back (name, range);
    const auto node = one.begin();
    placeInBucketOrder (entries, node, one);
    return node;
}

ParamRange& ParamTable::operator[] (const std::string& name)
{
    const auto it = find (name);
    return (it != end() ? it : insertNew (name, {}))->second;
}

std::pair<ParamTable::iterator, bool> ParamTable::try_emplace (const std::string& name, ParamRange range)
{
    if (const auto it = find (name); it != end())
        return { it, false };
    return { insertNew (name, range), true };
}

ParamTable::iterator ParamTable::find (std::string_view name)
{
    return std::find_if (entries.begin(), entries.end(), [&] (const value_type& e) { return e.first == name; });
}

ParamTable::const_iterator ParamTable::find (std::string_view name) const
{
    return std::find_if (entries.begin(), entries.end(), [&] (const value_type& e) { return e.first == name; });
}

const ParamRange& ParamTable::at (std::string_view name) const
{
    const auto it = find (name);
    if (it == end())
        throw std::out_of_range ("ParamTable::at");
    return it->second;
}

bool ParamTable::operator== (const ParamTable& other) const
{
    if (size() != other.size())
        return false;
    // Names are unique within a table, so with equal sizes checking one direction is enough.
    for (const auto& [name, range] : entries)
    {
        const auto it = other.find (name);
        if (it == other.end() || it->second.min != range.min || it->second.max != range.max)
            return false;
    }
    return true;
}

ParamTable channelTable (const ParamTable& moduleRanges, int ch)
{
    const auto rightOnly = [] (const std::string& name) {
        return name.size() >= 2 && name.compare (name.size() - 2, 2, "@1") == 0;
    };
    ParamTable table;
    for (const auto& [name, range] : moduleRanges)
        if (! rightOnly (name))
            table[name] = range;
    // Comes after the plain names so that the suffixed range wins: with gain {0, 1} and gain@1
    // {0.2, 0.4}, channel 1 gets {0.2, 0.4} and channel 0 gets {0, 1}. An entry whose range is
    // replaced keeps its place in the order.
    if (ch == 1)
        for (const auto& [name, range] : moduleRanges)
            if (rightOnly (name))
                table[name.substr (0, name.size() - 2)] = range;
    return table;
}

// Placement looks only at names, so empty ranges will do. A repeated name counts once, which can
// make the result shorter than the input.
std::vector<std::string> paramTableOrder (const std::vector<std::string>& insertionOrder)
{
    ParamTable table;
    for (const auto& name : insertionOrder)
        table.try_emplace (name, {});
    std::vector<std::string> names;
    names.reserve (table.size());
    for (const auto& entry : table)
        names.push_back (entry.first);
    return names;
}
} // namespace vantelo

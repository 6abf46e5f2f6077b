#pragma once
// One module's parameter ranges by name, as the style tables, the Dreamscape plan and the
// Custom road build them and the chain runner draws them.
//
// The chain runner draws a module's parameters in this table's iteration order, so that
// order is part of every seed's sound. It used to be whatever std::unordered_map gave,
// which a different standard library (or a new version of one) is free to change. This
// table fixes it in code of its own, recorded from the 64-bit libstdc++ of GCC 12 (Debian
// 12), which the engine was built with when the orders were first heard:
//   - the hash: std::hash<std::string>, MurmurHash2-64 with seed 0xc70f6907 (hashOf);
//   - the buckets: the prime rehash policy at maximum load factor 1, growing to at least
//     twice the count once the size passes it, through its table for small counts and the
//     start of its prime list (growForOneMore, kSmallBuckets and kPrimes in the .cpp);
//   - the insertion rule: a name goes first in its bucket's run when the bucket holds one,
//     else to the front of the whole list; a regrowth re-places every name in the old order.
// The tests pin the result by recorded data only, never against the library they are built
// with: the hashes, 400 random fillings (tests/engine/core), and every style's, factory
// preset's and Custom chain's draw order (tests/engine/generation/draw_orders.txt and the
// app's Custom test).
//
// Adding a parameter: a new name draws wherever its hash places it, and every parameter
// drawn after it (and, through the shared generator, the module's own random choices)
// moves; a growth of the bucket count can reorder the rest. So a parameter that seeds made
// before it must not change is not added to a style's, preset's or brightness table: the
// module reads it with its default, or the chain runner draws it after the table's loop,
// as it does phase_seed. Run the draw-order record test after any table change: it names
// each order that moved. A change that is meant to move seeds records anew
// (VANTELO_RECORD_DRAW_ORDERS=file) and says so.

#include "vantelo/module_parameters.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <string_view>
#include <utility>

namespace vantelo
{
class ParamTable
{
public:
    using value_type = std::pair<const std::string, ParamRange>;
    using iterator = std::list<value_type>::iterator;
    using const_iterator = std::list<value_type>::const_iterator;

    ParamTable() = default;
    ParamTable (const ParamTable&) = default;
    ParamTable (ParamTable&&) noexcept = default;
    ParamTable& operator= (ParamTable other) noexcept // names are const: copy, then take over
    {
        entries.swap (other.entries);
        bucketCount = other.bucketCount;
        nextResize = other.nextResize;
        return *this;
    }
    /** Entries in the given order (a repeated name keeps its first range). */
    ParamTable (std::initializer_list<value_type> entries);

    /** The range of name, added as {0, 0} when absent. References stay valid while the
        table lives, whatever is added later. */
    ParamRange& operator[] (const std::string& name);
    /** Adds name with range unless present; the entry and whether it was added. */
    std::pair<iterator, bool> try_emplace (const std::string& name, ParamRange range);

    iterator find (std::string_view name);
    const_iterator find (std::string_view name) const;
    size_t count (std::string_view name) const { return find (name) != end() ? 1 : 0; }
    /** The range of a present name; throws std::out_of_range for an absent one. */
    const ParamRange& at (std::string_view name) const;

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    iterator begin() { return entries.begin(); }
    iterator end() { return entries.end(); }
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }

    /** Same names with the same ranges, whatever their order. */
    bool operator== (const ParamTable& other) const;

    /** The hash the placement uses (libstdc++'s 64-bit string hash). */
    static uint64_t hashOf (std::string_view name);

private:
    iterator insertNew (const std::string& name, ParamRange range);
    void growForOneMore();
    void placeInBucketOrder (std::list<value_type>& list, iterator node, std::list<value_type>& from) const;
    size_t bucketOf (const value_type& entry) const { return static_cast<size_t> (hashOf (entry.first) % bucketCount); }
    size_t nextBucketCount (size_t wanted);

    // In iteration order: each bucket's names stand together, the most recently placed
    // first; a name whose bucket was empty goes to the front.
    std::list<value_type> entries;
    size_t bucketCount = 1;
    size_t nextResize = 0; // the size beyond which the table grows; 0 before the first entry
};

/** The ranges one channel draws from, in draw order: every name without the "@1" suffix,
    then on channel 1 each "@1" name without its suffix, replacing a plain one. */
ParamTable channelTable (const ParamTable& moduleRanges, int ch);
} // namespace vantelo

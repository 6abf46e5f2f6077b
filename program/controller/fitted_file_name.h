#pragma once
// A file name made to fit the file systems' limit on one name's length.

#include <cstddef>
#include <string>

namespace vantelo
{
/** The longest name one folder entry may have on Linux's file systems, in bytes. */
constexpr size_t kFileNameMaxBytes = 255;

/** head followed by tail, with head cut short (to the longest run of its whole grapheme
    clusters that leaves room) when both together are longer than limit bytes: the tail,
    which carries what distinguishes the name, stays whole, and no character, combining
    mark, conjunct or emoji sequence is split. */
std::string fittedFileName (const std::string& head, const std::string& tail, size_t limit = kFileNameMaxBytes);
} // namespace vantelo

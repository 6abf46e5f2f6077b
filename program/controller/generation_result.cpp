/*
 * Keeps closed results in two lists, newest last: a close goes to undo and empties redo, and
 * taking one by id moves it to redo.
 */
#include "controller/generation_result.h"

#include <algorithm>

namespace vantelo
{
void ClosedResultStack::pushClosedResult (const ClosedResultSnapshot& s)
{
    undo.push_back (s);
    redo.clear();
    if (undo.size() > 50)
        undo.erase (undo.begin());
}

std::optional<ClosedResultSnapshot> ClosedResultStack::takeClosedResult (uint64_t id)
{
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        if (it->id == id)
        {
            ClosedResultSnapshot s = *it;
            // A reverse iterator's base() is one element past it, so next() makes it name the
            // match; the copy above outlives the erase.
            undo.erase (std::next (it).base());
            redo.push_back (s);
            return s;
        }
    return std::nullopt;
}

// Filters redo too, so no matching snapshot stays in either list.
void ClosedResultStack::dropClosedResults (const std::function<bool (const ClosedResultSnapshot&)>& which)
{
    std::erase_if (undo, which);
    std::erase_if (redo, which);
}

void ClosedResultStack::forEachClosedResult (const std::function<void (const ClosedResultSnapshot&)>& f) const
{
    for (const auto& s : undo)
        f (s);
    for (const auto& s : redo)
        f (s);
}
} // namespace vantelo

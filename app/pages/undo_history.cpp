/*
 * Keeps undo and redo as two vectors with the newest step at the back. A freshly recorded step
 * empties the redo stack and pushes the oldest undo steps out beyond the cap. The time of the last
 * chain recording is kept between calls, which lets quick edits share one step.
 */
#include "pages/undo_history.h"

#include <algorithm>

namespace vantelo
{
UndoHistory::UndoHistory (Clock c) : clock (std::move (c))
{
    if (! clock)
        clock = [] { return std::chrono::steady_clock::now(); };
}

bool UndoHistory::recordChain (const ChainSnapshot& committed, int windowMs)
{
    const auto now = clock();
    if (windowMs >= 1 && ! undo.empty() && undo.back().chain.has_value())
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds> (now - lastRecord).count();
        if (elapsed < windowMs)
        {
            // With a window of 500 ms, calls at 0, 400 and 800 ms make one step, which keeps the
            // state from before the first edit.
            lastRecord = now;
            return false;
        }
    }
    lastRecord = now;
    undo.push_back (Step { committed, nullptr });
    redo.clear();
    trim();
    return true;
}

void UndoHistory::pushClosed (std::shared_ptr<ClosedResultStep> step)
{
    if (step == nullptr)
        return;
    undo.push_back (Step { std::nullopt, std::move (step) });
    redo.clear();
    trim();
}

bool UndoHistory::takeClosedForUndo (const ClosedResultStep* step)
{
    // Chain steps hold a null `closed`, so a null argument would match one of them.
    if (step == nullptr)
        return false;
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
    {
        if (it->closed.get() == step)
        {
            Step taken = std::move (*it);
            // A reverse iterator's base is one element further on, hence the next(); the erase
            // invalidates `it`, so the loop must end here.
            undo.erase (std::next (it).base());
            redo.push_back (std::move (taken));
            return true;
        }
    }
    return false;
}

void UndoHistory::dropClosed (const std::function<bool (const ClosedResultStep&)>& which)
{
    for (auto* stack : { &undo, &redo })
        stack->erase (std::remove_if (
                          stack->begin(), stack->end(), [&] (const Step& s) { return s.closed != nullptr && which (*s.closed); }),
                      stack->end());
}

std::optional<UndoHistory::Step> UndoHistory::popBack (std::vector<Step>& stack)
{
    if (stack.empty())
        return std::nullopt;
    Step s = std::move (stack.back());
    stack.pop_back();
    return s;
}

void UndoHistory::trim()
{
    if (undo.size() > maxSteps)
        undo.erase (undo.begin(), undo.begin() + std::ptrdiff_t (undo.size() - maxSteps));
}
} // namespace vantelo

#pragma once
// The one undo history of the window: recorded states of the Custom chain and closed
// results, on two linear stacks. Quick parameter edits merge into one step through a
// sliding time window; the clock is injected so the merging can be tested without waiting.

#include "model/data_models.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantelo
{
/** One recorded state of the Custom chain. */
struct ChainSnapshot
{
    std::vector<ChainItem> chain;
    std::string seedText;
    uint32_t chainHash = 0;
};

/** A closed result as the results list hands it to the history: the history never looks
    inside, it only asks the step to undo or redo itself. */
class ClosedResultStep
{
public:
    virtual ~ClosedResultStep() = default;
    /** Undo: lists the result again. */
    virtual void reopen() = 0;
    /** Redo: closes the result again. */
    virtual void closeAgain() = 0;
};

class UndoHistory
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr size_t maxSteps = 50;

    /** One step: exactly one of the two is set. */
    struct Step
    {
        std::optional<ChainSnapshot> chain;
        std::shared_ptr<ClosedResultStep> closed;
    };

    explicit UndoHistory (Clock clock = {});

    /** Records `committed` as a chain step before a change. With a window of 1 ms or more,
        a change that comes sooner than that after the previous recording joins the chain
        step on top instead (the window slides). Returns whether a new step was pushed. */
    bool recordChain (const ChainSnapshot& committed, int windowMs);
    /** A close of a result: pushed like a discrete step, clearing what could be redone. */
    void pushClosed (std::shared_ptr<ClosedResultStep> step);
    /** Takes `step` out of the undo stack (searching from the newest step down) and puts it
        on the redo stack. False when the history no longer holds it. */
    bool takeClosedForUndo (const ClosedResultStep* step);
    /** Removes every closed-result step (undo and redo) that `which` selects. */
    void dropClosed (const std::function<bool (const ClosedResultStep&)>& which);

    std::optional<Step> popUndo() { return popBack (undo); }
    std::optional<Step> popRedo() { return popBack (redo); }
    void pushUndo (Step step) { undo.push_back (std::move (step)); }
    void pushRedo (Step step) { redo.push_back (std::move (step)); }

    size_t undoCount() const { return undo.size(); }
    size_t redoCount() const { return redo.size(); }
    const std::vector<Step>& undoSteps() const { return undo; }
    const std::vector<Step>& redoSteps() const { return redo; }

private:
    static std::optional<Step> popBack (std::vector<Step>& stack);
    void trim();

    Clock clock;
    std::vector<Step> undo, redo;
    std::chrono::steady_clock::time_point lastRecord {};
};
} // namespace vantelo

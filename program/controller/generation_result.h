#pragma once
// What the controller keeps of each generated result, and of a closed one so that it can
// be listed again. Plain values: copied into undo steps, moved as the list grows.

#include "model/data_models.h"
#include "store/region_utils.h"
#include "ui_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantelo
{
/** One generated result. A Custom result also keeps the chain that ran (the editor may
    have changed since), which is what its title, colours, hash and chain code describe. */
struct GenerationResult
{
    std::string inputFileName;
    std::string inputPath;
    std::string outputPath;
    std::string styleId;
    std::string presetId;
    int32_t chaos = 0;
    int32_t brightness = 0;
    int32_t stretchIntensity = 0;
    float minutes = 0.0f;
    float durationSeconds = 0.0f;
    uint64_t seed = 0;
    uint64_t chainHash = 0;
    std::string chainCode;
    std::vector<ResolvedParam> resolvedParams;
    bool hasRegion = false;
    SampleRegion region;
    std::vector<ChainItem> chain; // Custom results only
};

/** One closed result, as the undo history keeps it. */
struct ClosedResultSnapshot
{
    uint64_t made = 0; // when the result was made, in the list's count: its place on an undo
    ui::ResultData row;
    GenerationResult result; // valid when hasResult
    bool hasResult = false;
    std::string outputPath; // empty when the row had no path
    uint64_t id = 0; // unique per close, from 1
};

/** The closed-result side of the undo history, shared with the chain editor's steps.
    The history's owner implements it; the results list only records and takes back. */
class ClosedResultHistory
{
public:
    virtual ~ClosedResultHistory() = default;
    /** A close: appended as the newest undo step; the redo steps are dropped and the
        history keeps at most 50 undo steps. */
    virtual void pushClosedResult (const ClosedResultSnapshot& snapshot) = 0;
    /** The banner's Undo: the newest undo step holding the close with this id is taken
        out of the undo steps and appended to the redo steps; none when it was dropped. */
    virtual std::optional<ClosedResultSnapshot> takeClosedResult (uint64_t id) = 0;
    /** Removes every closed-result step (undo and redo) that the predicate selects. */
    virtual void dropClosedResults (const std::function<bool (const ClosedResultSnapshot&)>& which) = 0;
    /** Calls f for every closed-result step that the history holds. */
    virtual void forEachClosedResult (const std::function<void (const ClosedResultSnapshot&)>& f) const = 0;
};

/** A history of closed results alone, by the same rules: what the results list keeps when
    no shared history is given to it. */
class ClosedResultStack final : public ClosedResultHistory
{
public:
    void pushClosedResult (const ClosedResultSnapshot& snapshot) override;
    std::optional<ClosedResultSnapshot> takeClosedResult (uint64_t id) override;
    void dropClosedResults (const std::function<bool (const ClosedResultSnapshot&)>& which) override;
    void forEachClosedResult (const std::function<void (const ClosedResultSnapshot&)>& f) const override;

    const std::vector<ClosedResultSnapshot>& undoSteps() const { return undo; }
    const std::vector<ClosedResultSnapshot>& redoSteps() const { return redo; }

private:
    std::vector<ClosedResultSnapshot> undo, redo;
};
} // namespace vantelo

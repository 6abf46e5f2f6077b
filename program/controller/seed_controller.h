#pragma once
// The seeds concern: the Custom chain's seed number, chain codes (copy, the chain-seed
// dialog, apply), random chains, clearing, the menu's generate-variant, and reusing a
// result's chain and seed. It holds the two seeds that carry a result's or a code's
// randomness to the next Custom generation and into copied codes.

#include "controller/concern_services.h"
#include "controller/shared_state.h"
#include "model/data_models.h"
#include "store/region_utils.h"
#include "main_window_views.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantelo
{
struct GenerationResult;

class SeedController
{
public:
    /** What reusing a result reads of it: its row, and its record when the list has one. */
    struct ReusableResult
    {
        struct Record
        {
            uint64_t seed = 0; // the packed seed the engine ran with
            float minutes = 0.0f; // requested
            float durationSeconds = 0.0f; // of the output
            std::vector<ResolvedParam> resolvedParams;
            std::vector<ChainItem> chain; // the chain a Custom run used, when known
            std::string inputPath;
            std::optional<SampleRegion> region;
        };
        std::string seedText; // the row's chain code, or the decimal chain hash
        std::string styleId; // "custom" for a Custom result
        std::optional<Record> record;
    };

    /** What this concern uses of the others, given when it is made: the program points
        each at its own concern (randomValue and toolkitCopy, when left empty, at the
        system's); a test gives fakes. */
    struct Hooks
    {
        // The Custom chain (chain editor). `replaceChain` gives the items fresh ids from
        // the editor's counter, takes an undo step first when asked, then rebuilds the rows
        // and the catalog, runs `seedStep` (the seed refresh when none) and commits.
        std::function<const std::vector<ChainItem>&()> chain;
        std::function<void (std::vector<ChainItem> items, bool undoable, const std::function<void()>& seedStep)> replaceChain;
        std::function<uint32_t()> chainHash;
        std::function<void (uint32_t)> setChainHash;
        // Generation, Dreamscape, results and input.
        std::function<bool()> generating;
        std::function<void()> generate;
        std::function<void()> generatePro;
        std::function<void()> ambientSeedRandom;
        // The page shown and the Custom Duration are the Dreamscape concern's to write.
        std::function<void (Mode)> selectMode;
        std::function<void (float minutes)> setCustomMinutes;
        /** The result of a row of the results list; nothing for a row outside it. */
        std::function<std::optional<ReusableResult> (int row)> result;
        std::function<void (const std::string& inputPath, const std::optional<SampleRegion>&)> restoreRegion;
        // The outside world.
        std::function<uint32_t()> randomValue;
        std::function<bool (const QString&)> toolkitCopy;
    };

    SeedController (ui::SeedsWindow windowProps, const SharedState& sharedState, ShowToast showToast, Hooks hooks);
    ~SeedController();
    SeedController (const SeedController&) = delete;
    SeedController& operator= (const SeedController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    Hooks& hooks() { return use; }
    /** What use-seed needs of a listed result: its seed text, style and record (when it has one). */
    static ReusableResult reusableResult (std::string seedText, std::string styleId, const GenerationResult* record);

    /** Shows the Custom chain's hash as its seed; every change of the chain ends here, and
        so does the chain code's seed, which belonged to the chain before the change. */
    void updateSeedFromChain();
    /** The Custom seed this concern alone writes, as the chain editor's undo and an opened
        preset ask for it. */
    void showCustomSeedText (const QString& text);
    /** The packed seed for the next Custom generation (0 for none); clears it. */
    uint64_t takeReplaySeed();
    /** A Custom generation finished with this chain and seed: copied codes carry it. */
    void setChainCodeSeed (uint64_t seed);
    uint64_t replaySeed() const { return replay; }
    uint64_t chainCodeSeed() const { return codeSeed; }

    void onCopyProSeed();
    void onOpenSeedModal();
    void onSeedModalApply (const QString& code);
    void onProSeedRandom();
    void onProSeedClear();
    /** The menu's generate-variant: a new seed, then a generation of the current mode. */
    void onGenerateVariant();
    void onUseSeed (int row);

private:
    /** Loads the chain code standing in pro_seed_text; pro_seed_text keeps the code. */
    void onProSeedSubmitted();
    void useDreamscapeResult (const ReusableResult& result);
    void useCustomResult (const ReusableResult& result);

    ui::SeedsWindow window;
    const SharedState& shared;
    ShowToast toast;
    Hooks use;
    uint64_t replay = 0;
    uint64_t codeSeed = 0;
};
} // namespace vantelo

/*
 * Turns codes, numbers and listed results into Custom chains, and the current chain back into a
 * code. Each route that loads a chain goes through use.replaceChain, whose seed step settles the
 * shown text, the hash and the seeds for the new chain; an empty step leaves that to the usual
 * refresh. Two seeds are kept: replay is handed out once, by takeReplaySeed, while codeSeed goes
 * into each copied code until the chain changes. As updateSeedFromChain zeroes codeSeed, a loader
 * that has a seed to keep must store it after that call.
 */
#include "controller/seed_controller.h"

#include "controller/clipboard.h"
#include "controller/generation_result.h"
#include "model/controller_utils.h"
#include "model/chain_codec.h"
#include "pages/dreamscape_choice.h"

#include "vantelo_engine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace vantelo
{
namespace
{
/** A pasted code loses the blanks and line breaks around it, nothing else. */
std::string trimmedCode (const QString& code)
{
    std::string text = code.toStdString();
    const char* blanks = " \t\n\r";
    const auto first = text.find_first_not_of (blanks);
    if (first == std::string::npos)
        return {};
    // A non-blank character exists by now, so last can't be npos. For " ab\n" first is 1 and last
    // is 2, which gives substr (1, 2), "ab".
    const auto last = text.find_last_not_of (blanks);
    return text.substr (first, last - first + 1);
}

bool isAllDigits (const std::string& text)
{
    // all_of is true for an empty range, so the empty text has to be ruled out first.
    return ! text.empty() && std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

/** The leading decimal digits of a text as an unsigned 64-bit number; nothing when there
        are none or they do not fit. */
std::optional<uint64_t> leadingNumber (const std::string& text)
{
    // strtoull skips leading blanks and accepts a sign, turning "-1" into 18446744073709551615;
    // asking for a digit first keeps such texts out. Text after the digits is ignored: "12ab"
    // gives 12.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    // strtoull sets errno on overflow but doesn't clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull (text.c_str(), &end, 10);
    if (errno == ERANGE || end == text.c_str())
        return std::nullopt;
    return static_cast<uint64_t> (value);
}

/** The chain an older packed seed stands for, in the style of its result. */
std::vector<ChainItem> chainOfPackedSeed (uint64_t packed, const std::string& styleId)
{
    int chaos = 0, brightness = 0, intensity = 0;
    uint32_t generatorSeed = 0;
    vantelo_decode_seed (packed, &chaos, &brightness, &intensity, &generatorSeed);
    // Intensity goes before brightness here, the reverse of the decode call above. All are ints,
    // so a swap would still compile.
    return Models::generateFromLegacySeed (chaos, generatorSeed, styleId, intensity, brightness);
}

/** The duration a reused result opens with: what was asked for, else what came out. */
float reuseMinutes (const SeedController::ReusableResult::Record& r)
{
    // With no requested minutes, an output of 90 seconds gives 1.5, which is then clamped to the
    // Custom range.
    const float minutes = r.minutes > 0.0f ? r.minutes : r.durationSeconds / 60.0f;
    return dreamscape::clampMinutes (minutes, kCustomMinutes);
}
} // namespace

SeedController::SeedController (ui::SeedsWindow windowProps, const SharedState& sharedState, ShowToast showToast, Hooks hooks)
    : window (windowProps),
      shared (sharedState),
      toast (std::move (showToast)),
      use (std::move (hooks))
{
    // Only randomValue and toolkitCopy get a fallback. The other hooks are called without a check,
    // and calling an empty std::function throws.
    if (! use.randomValue)
        use.randomValue = [] {
            std::random_device device ("default");
            return static_cast<uint32_t> (device());
        };
    if (! use.toolkitCopy)
        use.toolkitCopy = copyWithToolkit;
}

SeedController::ReusableResult SeedController::reusableResult (std::string seedText, std::string styleId, const GenerationResult* r)
{
    ReusableResult result { std::move (seedText), std::move (styleId), std::nullopt };
    if (r != nullptr)
    {
        // The values follow the order of Record's fields. They are copies, so the result stays
        // usable after the list changes, and a region is carried only when hasRegion says there is
        // one.
        result.record = ReusableResult::Record { r->seed,
                                                 r->minutes,
                                                 r->durationSeconds,
                                                 r->resolvedParams,
                                                 r->chain,
                                                 r->inputPath,
                                                 r->hasRegion ? std::optional<SampleRegion> (r->region) : std::nullopt };
    }
    return result;
}

SeedController::~SeedController() = default;

void SeedController::connect()
{
    auto& w = window;
    w.on_copy_pro_seed_clicked ([this] { onCopyProSeed(); });
    w.on_open_seed_modal ([this] { onOpenSeedModal(); });
    w.on_seed_modal_apply ([this] (const QString& code) { onSeedModalApply (code); });
    w.on_pro_seed_random ([this] { onProSeedRandom(); });
    w.on_pro_roll_seed ([this] { onProSeedRandom(); });
    w.on_pro_seed_clear ([this] { onProSeedClear(); });
    w.on_use_seed_clicked ([this] (int row) { onUseSeed (row); });
}

void SeedController::updateSeedFromChain()
{
    // A hash of 0 or an empty chain shows no seed text at all, not "0".
    const auto& chain = use.chain();
    const uint32_t hash = ControllerUtils::computeChainHash (chain);
    use.setChainHash (hash);
    window.set_pro_seed_text (hash != 0 && ! chain.empty() ? QString::number (hash) : QString());
    codeSeed = 0;
}

void SeedController::showCustomSeedText (const QString& text)
{
    window.set_pro_seed_text (text);
}

uint64_t SeedController::takeReplaySeed()
{
    // Reading clears the seed, so it drives one generation; a second call gets 0 unless something
    // has set it again.
    const uint64_t seed = replay;
    replay = 0;
    return seed;
}

void SeedController::setChainCodeSeed (uint64_t seed)
{
    codeSeed = seed;
}

void SeedController::onCopyProSeed()
{
    const auto& chain = use.chain();
    if (chain.empty())
    {
        toast ("No chain to copy", ToastKind::neutral);
        return;
    }
    const std::string code = ChainCodec::encode (chain, codeSeed);
    if (code.empty())
    {
        toast ("Failed to encode chain", ToastKind::error);
        return;
    }
    // Success is claimed only for a copy that happened.
    if (copyToClipboard (QString::fromStdString (code), use.toolkitCopy))
        toast ("Seed copied to clipboard", ToastKind::success);
    else
        toast ("Couldn't copy to clipboard", ToastKind::error);
}

void SeedController::onOpenSeedModal()
{
    auto& w = window;
    const auto& chain = use.chain();
    // An encode that fails gives an empty text, so the dialog then opens blank, as it does for an
    // empty chain.
    w.set_seed_modal_text (chain.empty() ? QString() : QString::fromStdString (ChainCodec::encode (chain, codeSeed)));
    w.set_seed_modal_error (QString());
    w.set_show_seed_modal (true);
}

void SeedController::onSeedModalApply (const QString& code)
{
    auto& w = window;
    const std::string text = trimmedCode (code);
    if (text.empty())
    {
        w.set_seed_modal_error ("Seed is empty");
        return;
    }
    // Decoding comes first: digits count as a plain number only when they aren't a valid chain
    // code.
    auto decoded = ChainCodec::decode (text);
    if (! decoded && isAllDigits (text))
    {
        // A plain number seeds a random chain, the one the roll button would make from it.
        const auto number = leadingNumber (text);
        // 4294967295 passes; 4294967296 is refused, as the cast to 32 bits would turn it into 0.
        if (! number || *number > std::numeric_limits<uint32_t>::max())
        {
            w.set_seed_modal_error ("Numeric seed must be 0 to 4294967295");
            return;
        }
        use.replaceChain (Models::generateChainFromSeed (static_cast<uint32_t> (*number)), true, {});
        w.set_show_seed_modal (false);
        w.set_seed_modal_error (QString());
        return;
    }
    if (! decoded)
    {
        w.set_seed_modal_error ("Invalid chain code");
        return;
    }

    const uint64_t seed = decoded->seed;
    if (seed != 0)
        replay = seed;
    // The refresh zeroes codeSeed, so the code's own seed is put back after it. A code without a
    // seed leaves codeSeed at 0 and replay as it was.
    use.replaceChain (std::move (decoded->items), true, [this, seed] {
        updateSeedFromChain();
        if (seed != 0)
            codeSeed = seed;
    });
    w.set_show_seed_modal (false);
    w.set_seed_modal_error (QString());
}

void SeedController::onProSeedRandom()
{
    // The new chain's hash becomes its seed; the replay seed stays for whoever set it.
    use.replaceChain (Models::generateChainFromSeed (use.randomValue()), true, {});
}

void SeedController::onProSeedClear()
{
    // With neither chain nor text there is nothing to clear, and returning here avoids an empty
    // undo step.
    if (use.chain().empty() && shared.customSeedText().isEmpty())
        return;
    // The chain code's and the replay seed stay as they are.
    use.replaceChain ({}, true, [this] {
        window.set_pro_seed_text (QString());
        use.setChainHash (0);
    });
}

void SeedController::onGenerateVariant()
{
    if (shared.mode() == Mode::custom)
    {
        // The new chain must be in place before the generation starts, or the old one would run.
        onProSeedRandom();
        use.generatePro();
    }
    else
    {
        use.ambientSeedRandom();
        use.generate();
    }
}

void SeedController::onUseSeed (int row)
{
    const auto result = use.result (row);
    if (! result)
        return;
    if (use.generating() || shared.loadingInput())
    {
        toast ("Please wait for the current generation to finish.", ToastKind::warning);
        return;
    }
    if (result->seedText.empty())
        return;
    if (result->styleId != "custom")
        useDreamscapeResult (*result);
    else
        useCustomResult (*result);
}

void SeedController::useDreamscapeResult (const ReusableResult& result)
{
    const auto& r = result.record;
    std::vector<ChainItem> chain;
    uint64_t packed = 0; // the seed the chain comes from
    // The sources are tried in order: the resolved parameters, the record's packed seed, then the
    // number leading the row's text. If that number is missing or 0, the method returns with
    // nothing changed.
    if (r && ! r->resolvedParams.empty())
    {
        chain = Models::buildChainFromResolvedParams (r->resolvedParams);
        packed = r->seed;
    }
    else if (r && r->seed != 0)
    {
        chain = chainOfPackedSeed (r->seed, result.styleId);
        packed = r->seed;
    }
    else
    {
        const auto number = leadingNumber (result.seedText);
        if (! number || *number == 0)
            return;
        packed = *number;
        chain = chainOfPackedSeed (packed, result.styleId);
    }

    if (! chain.empty())
    {
        // The step captures locals by reference, so replaceChain must run it before returning and
        // not keep it.
        use.replaceChain (std::move (chain), true, [&] {
            if (r)
                use.setCustomMinutes (reuseMinutes (*r));
            // Both seeds belong to the chain just loaded, never to an earlier one.
            replay = packed;
            use.selectMode (Mode::custom);
            updateSeedFromChain();
            codeSeed = replay;
        });
    }
    if (r)
        use.restoreRegion (r->inputPath, r->region);
}

void SeedController::useCustomResult (const ReusableResult& result)
{
    const auto& r = result.record;
    const QString seedText = QString::fromStdString (result.seedText);
    // The text must be in pro_seed_text before onProSeedSubmitted, which reads it from there. A
    // seed in the code wins over the record's: with 5 in the code and 77 in the record, both seeds
    // end as 5; with none in the code, both end as 77.
    if (ChainCodec::decode (result.seedText))
    {
        use.selectMode (Mode::custom);
        window.set_pro_seed_text (seedText);
        if (r)
        {
            replay = r->seed;
            use.setCustomMinutes (reuseMinutes (*r));
        }
        onProSeedSubmitted();
        if (r)
            codeSeed = replay;
    }
    else if (r && ! r->chain.empty())
    {
        // A chain too long for a code: the record's copy of the chain that ran.
        const uint32_t hash = ControllerUtils::computeChainHash (r->chain);
        // This step stands in for the usual refresh, which would replace the row's text and zero
        // codeSeed, so it sets the hash, text and both seeds itself.
        use.replaceChain (r->chain, true, [&] {
            use.setChainHash (hash);
            window.set_pro_seed_text (seedText);
            replay = r->seed;
            codeSeed = r->seed;
            use.setCustomMinutes (reuseMinutes (*r));
            use.selectMode (Mode::custom);
        });
    }
    else
    {
        // Nothing has been touched yet: chain, page and input region stay as they were.
        toast ("Couldn't restore this result's chain", ToastKind::warning);
        return;
    }
    if (r)
        use.restoreRegion (r->inputPath, r->region);
}

void SeedController::onProSeedSubmitted()
{
    const std::string text = shared.customSeedText().toStdString();
    auto decoded = ChainCodec::decode (text);
    if (! decoded)
        return;
    // A code without a seed leaves the replay seed alone, but the chain code's seed was
    // the old chain's.
    if (decoded->seed != 0)
        replay = decoded->seed;
    codeSeed = decoded->seed;
    // The hash is taken before the items are moved out on the call below.
    const uint32_t hash = ControllerUtils::computeChainHash (decoded->items);
    // pro_seed_text keeps the code until the chain is next changed.
    use.replaceChain (std::move (decoded->items), true, [this, hash] { use.setChainHash (hash); });
}
} // namespace vantelo

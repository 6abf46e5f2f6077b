#include "controller/seed_controller.h"

#include "controller/app_controller.h"
#include "controller/catalog_controller.h"
#include "controller/chain_editor_controller.h"
#include "controller/clipboard.h"
#include "controller/dreamscape_controller.h"
#include "controller/generation_controller.h"
#include "controller/input_controller.h"
#include "core/controller_utils.h"
#include "model/chain_codec.h"

#include "main_window.h"
#include "vantelo_engine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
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
        const auto last = text.find_last_not_of (blanks);
        return text.substr (first, last - first + 1);
    }

    /** The leading decimal digits of a text as an unsigned 64-bit number; nothing when there
        are none or they do not fit. */
    std::optional<uint64_t> leadingNumber (const std::string& text)
    {
        if (text.empty() || text[0] < '0' || text[0] > '9')
            return std::nullopt;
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
        return Models::generateFromLegacySeed (chaos, generatorSeed, styleId, intensity, brightness);
    }

    /** The duration a reused result opens with: what was asked for, else what came out. */
    float reuseMinutes (const SeedController::ReusableResult::Record& r)
    {
        const float minutes = r.minutes > 0.0f ? r.minutes : r.durationSeconds / 60.0f;
        if (! (minutes >= 1.0f)) // NaN included
            return 1.0f;
        return std::min (minutes, 30.0f);
    }
} // namespace

SeedController::SeedController (AppController& owner) : app (owner)
{
    auto& a = app;
    use.chain = [&a]() -> const std::vector<ChainItem>& { return a.chainEditor().proChain(); };
    use.setChain = [&a] (std::vector<ChainItem> next) { a.chainEditor().setProChain (std::move (next)); };
    use.nextChainItemId = [&a] { return a.chainEditor().nextChainItemId(); };
    use.setNextChainItemId = [&a] (int id) { a.chainEditor().setNextChainItemId (id); };
    use.chainHash = [&a] { return a.chainEditor().chainHash(); };
    use.setChainHash = [&a] (uint32_t h) { a.chainEditor().setChainHash (h); };
    use.saveUndoSnapshot = [&a] { a.chainEditor().saveUndoSnapshot(); };
    use.commitProState = [&a] { a.chainEditor().commitProState(); };
    use.syncProChainToUI = [&a] { a.chainEditor().syncProChainToUI(); };
    use.updateModuleCatalog = [&a] { a.catalog().updateModuleCatalog(); };
    use.generating = [&a] { return a.generation().isGenerating(); };
    use.generate = [&a] { a.generation().onGenerate(); };
    use.generatePro = [&a] { a.generation().onGeneratePro(); };
    use.ambientSeedRandom = [&a] { a.dreamscape().onAmbientSeedRandom(); };
    // Until the results concern hands out its records, a row is read from the window alone.
    use.result = [&a] (int row) -> std::optional<ReusableResult> {
        const auto model = a.window().get_results();
        if (model == nullptr || row < 0 || row >= model->count())
            return std::nullopt;
        const auto& data = model->row (row);
        return ReusableResult { data.seed_text.toStdString(), data.style_id.toStdString(), std::nullopt };
    };
    use.restoreRegion = [&a] (const std::string& path, const std::optional<SampleRegion>& region) {
        a.input().restoreRegionIfApplicable (path, region);
    };
    use.randomValue = [] {
        std::random_device device ("default");
        return static_cast<uint32_t> (device());
    };
    use.toolkitCopy = copyWithToolkit;
}

SeedController::~SeedController() = default;

void SeedController::connect()
{
    auto& w = app.window();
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
    const auto& chain = use.chain();
    const uint32_t hash = ControllerUtils::computeChainHash (chain);
    use.setChainHash (hash);
    app.window().set_pro_seed_text (hash != 0 && ! chain.empty() ? QString::number (hash) : QString());
    codeSeed = 0;
}

uint64_t SeedController::takeReplaySeed()
{
    const uint64_t seed = replay;
    replay = 0;
    return seed;
}

void SeedController::setChainCodeSeed (uint64_t seed)
{
    codeSeed = seed;
}

std::vector<ChainItem> SeedController::renumbered (std::vector<ChainItem> items)
{
    const int first = use.nextChainItemId();
    for (size_t k = 0; k < items.size(); ++k)
        items[k].id = first + static_cast<int> (k);
    use.setNextChainItemId (first + static_cast<int> (items.size()));
    return items;
}

void SeedController::onCopyProSeed()
{
    const auto& chain = use.chain();
    if (chain.empty())
    {
        app.showToast ("No chain to copy", AppController::toastNeutral);
        return;
    }
    const std::string code = ChainCodec::encode (chain, codeSeed);
    if (code.empty())
    {
        app.showToast ("Failed to encode chain", AppController::toastError);
        return;
    }
    // Success is claimed only for a copy that happened.
    if (copyToClipboard (QString::fromStdString (code), use.toolkitCopy))
        app.showToast ("Seed copied to clipboard", AppController::toastSuccess);
    else
        app.showToast ("Couldn't copy to clipboard", AppController::toastError);
}

void SeedController::onOpenSeedModal()
{
    auto& w = app.window();
    const auto& chain = use.chain();
    w.set_seed_modal_text (chain.empty() ? QString() : QString::fromStdString (ChainCodec::encode (chain, codeSeed)));
    w.set_seed_modal_error (QString());
    w.set_show_seed_modal (true);
}

void SeedController::onSeedModalApply (const QString& code)
{
    auto& w = app.window();
    const std::string text = trimmedCode (code);
    if (text.empty())
    {
        w.set_seed_modal_error ("Seed is empty");
        return;
    }
    auto decoded = ChainCodec::decode (text);
    if (! decoded)
    {
        w.set_seed_modal_error ("Invalid chain code");
        return;
    }

    use.saveUndoSnapshot();
    const uint64_t seed = decoded->seed;
    if (seed != 0)
        replay = seed;
    auto chain = renumbered (std::move (decoded->items));
    const uint32_t hash = ControllerUtils::computeChainHash (chain);
    use.setChain (std::move (chain));
    use.setChainHash (hash);
    use.syncProChainToUI();
    use.updateModuleCatalog();
    updateSeedFromChain();
    if (seed != 0)
        codeSeed = seed;
    use.commitProState();
    w.set_show_seed_modal (false);
    w.set_seed_modal_error (QString());
}

void SeedController::onProSeedRandom()
{
    use.saveUndoSnapshot();
    const uint32_t value = use.randomValue();
    use.setChain (renumbered (Models::generateChainFromSeed (value)));
    use.syncProChainToUI();
    use.updateModuleCatalog();
    updateSeedFromChain();
    use.commitProState();
}

void SeedController::onProSeedClear()
{
    auto& w = app.window();
    if (use.chain().empty() && w.get_pro_seed_text().isEmpty())
        return;
    use.saveUndoSnapshot();
    use.setChain ({});
    w.set_pro_seed_text (QString());
    use.setChainHash (0);
    use.syncProChainToUI();
    use.updateModuleCatalog();
    use.commitProState();
}

void SeedController::onGenerateVariant()
{
    if (app.window().get_selected_mode() != 0)
    {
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
    if (use.generating() || app.window().get_is_loading_input())
    {
        app.showToast ("Please wait for the current generation to finish.", AppController::toastWarning);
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
        auto& w = app.window();
        use.saveUndoSnapshot();
        use.setChain (renumbered (std::move (chain)));
        use.syncProChainToUI();
        use.updateModuleCatalog();
        if (r)
            w.set_pro_duration (reuseMinutes (*r));
        // Both seeds belong to the chain just loaded, never to an earlier one.
        replay = packed;
        w.set_selected_mode (1);
        updateSeedFromChain();
        codeSeed = replay;
        use.commitProState();
    }
    if (r)
        use.restoreRegion (r->inputPath, r->region);
}

void SeedController::useCustomResult (const ReusableResult& result)
{
    auto& w = app.window();
    const auto& r = result.record;
    const QString seedText = QString::fromStdString (result.seedText);
    if (ChainCodec::decode (result.seedText))
    {
        use.saveUndoSnapshot();
        w.set_selected_mode (1);
        w.set_pro_seed_text (seedText);
        if (r)
        {
            replay = r->seed;
            w.set_pro_duration (reuseMinutes (*r));
        }
        onProSeedSubmitted (true);
        if (r)
            codeSeed = replay;
    }
    else if (r && ! r->chain.empty())
    {
        // A chain too long for a code: the record's copy of the chain that ran.
        use.saveUndoSnapshot();
        auto chain = renumbered (r->chain);
        const uint32_t hash = ControllerUtils::computeChainHash (chain);
        use.setChain (std::move (chain));
        use.setChainHash (hash);
        use.syncProChainToUI();
        use.updateModuleCatalog();
        w.set_pro_seed_text (seedText);
        replay = r->seed;
        codeSeed = r->seed;
        w.set_pro_duration (reuseMinutes (*r));
        w.set_selected_mode (1);
        use.commitProState();
    }
    else
    {
        app.showToast ("Couldn't restore this result's chain", AppController::toastWarning);
        return;
    }
    if (r)
        use.restoreRegion (r->inputPath, r->region);
}

void SeedController::onProSeedSubmitted (bool force)
{
    const std::string text = app.window().get_pro_seed_text().toStdString();
    if (text.empty())
        return;
    auto decoded = ChainCodec::decode (text);
    if (! decoded)
        return;
    // A code without a seed leaves the replay seed alone, but the chain code's seed was
    // the old chain's.
    if (decoded->seed != 0)
        replay = decoded->seed;
    codeSeed = decoded->seed;
    auto chain = renumbered (std::move (decoded->items));
    const uint32_t hash = ControllerUtils::computeChainHash (chain);
    use.setChain (std::move (chain));
    if (hash != use.chainHash() || force)
    {
        use.setChainHash (hash);
        use.syncProChainToUI();
        use.updateModuleCatalog();
        use.commitProState();
    }
}
} // namespace vantelo

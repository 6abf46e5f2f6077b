// Behaviour every FFT-based module shares: created by id, no crash and no NaN on awkward
// inputs, the same seed giving the same samples, and the shared frame reconstructing.

#include "core/module_registry.h"
#include "engine/modules/spectral/spectral_test_support.h"
#include "dsp/stft_frame.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantelo;
using namespace spectraltest;

namespace
{
// One row of the table that the looping tests below walk through. The rows hold what differs
// between modules, so the same checks can run on each of them.
struct SpectralCase
{
    const char* id;
    // When set, the output must have exactly as many samples as the input. When clear, as for
    // stretch and spectral_freeze, the length follows a parameter and only the general checks
    // apply.
    bool keepsLength;
    int shortest; // inputs below this many samples give the empty result
    Values values; // keeps each run short; stretch then draws nothing
};

// The table is built on the first call and shared afterwards. A module without a row here is
// skipped by the awkward-input, seed and progress tests. The zero-rate, wild-value and cadence
// tests keep lists of their own.
const std::vector<SpectralCase>& moduleCases()
{
    static const std::vector<SpectralCase> cases {
        { "stretch", false, 0, { { "factor", 1.5f } } },
        { "frequency_shifter", true, 0, {} },
        { "spectral_freeze", false, 0, { { "freeze_duration", 1.5f } } },
        { "spectral_blur", true, 0, {} },
        { "spectral_gate", true, 0, {} },
        { "spectral_morph", true, 6, {} },
        { "spectral_crosssynth", true, 0, {} },
    };
    return cases;
}
} // namespace

TEST (SpectralModules, RegistryCreatesEachByIdWithItsNameAndDescription)
{
    // The texts are compared byte for byte, so accents count: "étire" carries one while "decalage"
    // does not.
    const std::vector<std::pair<const char*, const char*>> expected {
        { "stretch", "Time stretch - étire la durée sans changer le pitch" },
        { "frequency_shifter", "Frequency shifter - decalage fixe des frequences" },
        { "spectral_freeze", "Spectral freeze - capture et drone infini" },
        { "spectral_blur", "Spectral blur - flou spectral pour textures etherees" },
        { "spectral_gate", "Gate spectral - filtre par seuil les composantes frequentielles" },
        { "spectral_morph", "Spectral morph - morphing entre deux captures spectrales" },
        { "spectral_crosssynth", "Cross-synthese spectrale - impose un spectre sur un autre" },
    };
    for (const auto& [id, description] : expected)
    {
        auto module = ModuleRegistry::create (id);
        // A fatal check, because the next lines dereference the pointer.
        ASSERT_NE (module, nullptr) << id;
        EXPECT_STREQ (module->name(), id);
        EXPECT_STREQ (module->description(), description);
    }
    // The spectral factory is asked directly here instead of the registry. It must answer null
    // both for a known id in different case and for an id outside its own family.
    EXPECT_EQ (createSpectralModule ("Stretch"), nullptr);
    EXPECT_EQ (createSpectralModule ("reverb"), nullptr);
}

TEST (SpectralModules, AwkwardInputsGiveFiniteOutputOfTheRightLength)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    const auto fullScale = squareWave (kRate, 20);
    std::vector<float> withNaN = texture (kRate, kRate);
    // The three positions must stay below kRate, which is the length of this texture. The
    // infinities of opposite sign sit side by side because adding them gives NaN, so a frame that
    // covers both goes bad even without the NaN at 100.
    withNaN[100] = nan;
    withNaN[4000] = inf;
    withNaN[4001] = -inf;

    const std::vector<std::pair<const char*, std::vector<float>>> inputs {
        { "empty", {} },
        { "one sample", { 0.5f } },
        { "five samples", { 0.1f, -0.2f, 0.3f, -0.4f, 0.5f } },
        { "silent", std::vector<float> (kRate, 0.0f) },
        { "full scale", fullScale },
        { "NaN and infinities", withNaN },
    };

    for (const auto& c : moduleCases())
        for (const auto& [label, input] : inputs)
        {
            // A new module for each input, so nothing left over from one awkward run can hide or
            // cause a failure in the next.
            auto module = ModuleRegistry::create (c.id);
            const ModuleRun r = runModule (*module, input, kRate, c.values);
            SCOPED_TRACE (std::string (c.id) + ", " + label);
            EXPECT_GE (r.numSamples, 0);
            EXPECT_EQ (r.sampleRate, kRate);
            EXPECT_TRUE (allFinite (r.samples));
            if (r.numSamples == 0)
            {
                EXPECT_TRUE (r.empty()); // nothing left mapped behind an empty result
            }
            if (c.keepsLength)
            {
                // With shortest at 0 the first branch is never taken and the lengths must match.
                // For spectral_morph, five samples are below 6 and must give 0, while
                // spectral_blur must return 5 for the same input.
                EXPECT_EQ (r.numSamples, (int) input.size() < c.shortest ? 0 : (int) input.size());
            }
            EXPECT_LE (peakOf (r.samples), 1.0f);
        }
}

TEST (SpectralModules, SameSeedGivesBitIdenticalOutput)
{
    const auto input = texture (2 * kRate, kRate);
    for (const auto& c : moduleCases())
    {
        // One object serves all three runs, so equal samples also show that a run leaves no state
        // behind that changes the next one.
        auto module = ModuleRegistry::create (c.id);
        const ModuleRun a = runModule (*module, input, kRate, c.values, 99);
        const ModuleRun b = runModule (*module, input, kRate, c.values, 99);
        const ModuleRun other = runModule (*module, input, kRate, c.values, 100);
        SCOPED_TRACE (c.id);
        // Two empty results would compare equal and prove nothing.
        ASSERT_GT (a.numSamples, 0);
        EXPECT_EQ (a.samples, b.samples);
        // The only parameter of stretch is already set by its row, so a different seed has nothing
        // to change there. The id is wrapped in a string because comparing the bare pointers would
        // not compare the text.
        if (std::string (c.id) != "stretch")
        {
            EXPECT_NE (a.samples, other.samples); // the unset parameters were drawn
        }
    }
}

TEST (SpectralModules, ZeroSampleRateGivesEmptyResultForModulesThatNeedIt)
{
    const auto input = texture (kRate, kRate);
    for (const char* id : { "stretch", "frequency_shifter", "spectral_freeze", "spectral_morph", "spectral_crosssynth" })
    {
        auto module = ModuleRegistry::create (id);
        // The positive duration makes sure that an empty spectral_freeze result comes from the
        // rate: 2 s at 0 samples per second is 0 samples. The other four modules have no parameter
        // of that name.
        const ModuleRun r = runModule (*module, input, 0, { { "freeze_duration", 2.0f } });
        EXPECT_EQ (r.numSamples, 0) << id;
        EXPECT_TRUE (r.empty()) << id;
    }
}

TEST (StftFrame, UnchangedSpectraReconstructTheInputWhereFramesOverlap)
{
    struct Case
    {
        int size, hop;
        StftFrame::Synthesis synthesis;
    };
    const auto input = texture (6000, kRate);
    // One case steps by a quarter of the frame, the other by half, each with a different synthesis
    // window.
    for (const auto c : { Case { 512, 128, StftFrame::Synthesis::SquareRootHann }, Case { 1024, 512, StftFrame::Synthesis::Hann } })
    {
        StftFrame frame (c.size, c.synthesis);
        std::vector<float> out (input.size(), 0.0f), weight (input.size(), 0.0f);
        // Only whole frames are used. For size 512 the last start is 5376, since 5504 + 512 would
        // pass 6000. The signed cast keeps the comparison free of unsigned conversion.
        for (int64_t p = 0; p + c.size <= (int64_t) input.size(); p += c.hop)
        {
            // The analysed spectrum stays in the frame until overlapAdd turns it back, so the two
            // calls must come in this order and with the same position.
            frame.analyse (input.data(), (int64_t) input.size(), p);
            frame.overlapAdd (out.data(), weight.data(), p, (int64_t) input.size());
        }
        // One frame length is left out at both ends, where fewer frames overlap and the weight can
        // be close to zero, which makes the division meaningless. For size 512 this checks samples
        // 512 to 5487, each covered by four frames.
        for (size_t i = (size_t) c.size; i + (size_t) c.size < input.size(); ++i)
            ASSERT_NEAR (out[i] / weight[i], input[i], 1e-5) << c.size << " at " << i;
    }
}

TEST (StftFrame, AnalysisReadsSilenceOutsideTheInputAndOverlapAddClips)
{
    StftFrame frame (8);
    const std::vector<float> input { 1, 1, 1, 1 };
    frame.analyse (input.data(), 4, -2); // samples 2 and 3 of the frame are input 0 and 1
    const auto& w = frame.analysisWindow();
    // All inputs are 1, so the sum is that of the window values alone. Frame samples 0, 1, 6 and 7
    // lie outside the input, and any value other than zero read there would show up in the sum.
    EXPECT_FLOAT_EQ (frame.bins()[0], w[2] + w[3] + w[4] + w[5]); // DC bin is the windowed sum

    std::vector<float> out (3, 0.0f), weight (3, 0.0f);
    frame.overlapAdd (out.data(), weight.data(), -6, 3); // only frame samples 6 and 7 land, at 0 and 1
    // Output 1 gets its weight from frame sample 7, the last one, so this also needs windows that
    // do not fall to zero at their final sample.
    EXPECT_GT (weight[1], 0.0f);
    EXPECT_EQ (weight[2], 0.0f);
}

TEST (SpectralHelpers, SmoothBothWaysKeepsAConstantAndSpreadsAPeakSymmetrically)
{
    std::vector<float> flat (32, 2.0f);
    spectral::smoothBothWays (flat.data(), 32, 0.3f);
    // A filter that started from zero instead of from the data would sag at the ends, so the whole
    // range is checked.
    for (float v : flat)
        EXPECT_NEAR (v, 2.0f, 1e-5);

    std::vector<float> peak (41, 0.0f);
    // Index 20 is the exact middle of 41 values, so both sides have the same distance to an edge.
    // A forward pass alone would leave index 19 at zero.
    peak[20] = 1.0f;
    spectral::smoothBothWays (peak.data(), 41, 0.5f);
    EXPECT_GT (peak[19], 0.0f);
    EXPECT_NEAR (peak[19], peak[21], 1e-3);
    EXPECT_EQ (std::max_element (peak.begin(), peak.end()) - peak.begin(), 20);
}

TEST (SpectralModules, ReportProgressUnderTheirIdFromZeroToOne)
{
    const auto input = texture (3 * kRate, kRate);
    for (const auto& c : moduleCases())
    {
        auto module = ModuleRegistry::create (c.id);
        std::vector<std::pair<float, std::string>> reports;
        ModuleParams params = paramsWith (c.values);
        Rng rng (5);
        // Called directly instead of through runModule, so that fraction and text are collected as
        // pairs in the order they arrive.
        ModuleResult r = module->process (
            input.data(), (int) input.size(), kRate, params, rng, [&] (float fraction, const char* text) {
                reports.emplace_back (fraction, text);
            });
        // Done before the checks, because a failing ASSERT leaves the test at once and would skip
        // it.
        r.release();
        SCOPED_TRACE (c.id);
        // Also protects front() and back() below, which are undefined on an empty vector.
        ASSERT_GE (reports.size(), 2u);
        EXPECT_EQ (reports.front().first, 0.0f);
        EXPECT_EQ (reports.back().first, 1.0f);
        for (size_t i = 0; i < reports.size(); ++i)
        {
            EXPECT_EQ (reports[i].second, c.id);
            if (i > 0)
            {
                // Repeats are allowed, since a stage report and the report of frame 0 can carry
                // the same fraction.
                EXPECT_GE (reports[i].first, reports[i - 1].first);
            }
        }
    }
}

TEST (SpectralModules, WildParameterValuesNeitherCrashNorMisreportTheLength)
{
    // Values from edited presets or pasted chain codes arrive unclamped.
    const std::vector<std::pair<const char*, std::vector<const char*>>> names {
        { "stretch", { "factor" } },
        { "frequency_shifter", { "shift_hz", "wet", "feedback" } },
        { "spectral_freeze",
          { "freeze_position",
            "freeze_duration",
            "magnitude_drift",
            "capture_width",
            "spectral_tilt",
            "spectral_smoothing",
            "phase_smoothing",
            "spectral_floor",
            "drift_speed",
            "organic",
            "breathe_depth",
            "phase_seed" } },
        { "spectral_blur", { "blur_amount", "time_blur", "wet" } },
        { "spectral_gate", { "threshold_db", "attack_ms", "release_ms", "frequency_smoothing", "wet", "knee_db", "inverse" } },
        { "spectral_morph", { "capture_pos_a", "capture_pos_b", "morph_curve", "window_size", "smoothness", "wet" } },
        { "spectral_crosssynth",
          { "carrier_position",
            "modulator_position",
            "carrier_duration",
            "modulator_duration",
            "blend",
            "spectral_smoothing",
            "morph_speed",
            "morph_depth",
            "wet" } },
    };
    const auto input = texture (kRate, kRate);
    for (const float wild :
         { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f, 1e30f, 0.0f, -1.0f })
        for (const auto& [id, params] : names)
        {
            ModuleParams p;
            // All parameters of a module take the same wild value together, which leaves none of
            // the listed ones to be drawn.
            for (const char* name : params)
                p.values[name] = wild;
            if (std::string (id) == "spectral_freeze")
                p.values["freeze_duration"] = std::isnan (wild) || wild > 0.0f ? 2.0f : wild; // keep the drone short
            auto module = ModuleRegistry::create (id);
            const ModuleRun r = runModule (*module, input, kRate, p);
            SCOPED_TRACE (std::string (id) + " " + std::to_string (wild));
            EXPECT_GE (r.numSamples, 0);
            // Checked in both directions: no samples means nothing held, and samples mean
            // something is held.
            EXPECT_EQ (r.empty(), r.numSamples == 0);
            EXPECT_TRUE (allFinite (r.samples));
            EXPECT_LE (peakOf (r.samples), 1.0f);
        }
}

TEST (SpectralModules, ReportTheirStagesAtTheirOwnCadence)
{
    // Inputs long enough that the per-frame reports come twice: at frame 0 and at the
    // first multiple of the module's cadence.
    struct Case
    {
        const char* id;
        int length;
        Values values;
        std::vector<float> fractions;
    };
    // Fraction at frame i of a stage that starts at a and spans b. For spectral_freeze at hop 200
    // of 214 this is 0.2 + 0.7 x 200 / 214, about 0.854.
    auto f = [] (float a, float b, float i, float frames) { return a + b * i / frames; };
    // A repeated value is a stage start followed by the report of frame 0. The lengths stop short
    // of a second multiple of the cadence: stretch reports at frame 100 of 115, so 200 is never
    // reached, and spectral_crosssynth at 50 of 55. Changing a length or a cadence changes the
    // number of entries.
    const std::vector<Case> cases {
        { "stretch", 60000, { { "factor", 1.5f } }, { 0.0f, 0.0f, f (0.0f, 1.0f, 100.0f, 115.0f), 1.0f } }, // 115 frames
        { "frequency_shifter", 8000, {}, { 0.0f, 0.5f, 1.0f } },
        { "spectral_freeze",
          3000,
          { { "freeze_duration", 110.0f } }, // 110000 samples, hop 512: 214 hops
          { 0.0f, 0.12f, 0.15f, 0.2f, 0.2f, f (0.2f, 0.7f, 200.0f, 214.0f), 1.0f } },
        { "spectral_blur", 8000, {}, { 0.0f, 0.3f, 0.45f, 0.6f, 1.0f } },
        { "spectral_gate", 51200, {}, { 0.0f, 0.0f, f (0.0f, 1.0f, 100.0f, 105.0f), 1.0f } }, // 105 frames
        { "spectral_morph",
          16000,
          { { "window_size", 0.5f } }, // frame 512: 122 frames
          { 0.0f, 0.2f, 0.2f, f (0.2f, 0.7f, 100.0f, 122.0f), 1.0f } },
        { "spectral_crosssynth", 60000, {}, { 0.0f, 0.25f, 0.25f, f (0.25f, 0.65f, 50.0f, 55.0f), 1.0f } }, // 55 frames
    };
    for (const auto& c : cases)
    {
        auto module = ModuleRegistry::create (c.id);
        // The low rate of 1000 keeps the 110 s drone down to 110000 samples.
        const ModuleRun r = runModule (*module, texture (c.length, 1000), 1000, c.values);
        SCOPED_TRACE (c.id);
        // Fatal, because the loop indexes both lists by the expected size.
        ASSERT_EQ (r.fractions().size(), c.fractions.size());
        for (size_t i = 0; i < c.fractions.size(); ++i)
            EXPECT_FLOAT_EQ (r.fractions()[i], c.fractions[i]) << i;
        for (const auto& text : r.texts())
            EXPECT_EQ (text, c.id);
    }
}

// The deep module self-test: its framed report, progress and repeatability over the real
// registry, the counting of errors and failures, and the verdicts of its checks.

#include "engine/support/engine_test_util.h"
#include "object/module_self_test.h"

#include <cstring>
#include <limits>
#include <stdexcept>

using vantelo::ModuleBase;
using vantelo::ModuleParams;
using vantelo::ModuleResult;
using vantelo::Rng;

namespace
{
// Ends with its own newline, so expected texts can be joined directly. The report opens with a
// blank line before this rule and closes with a blank line after it.
const std::string kRule = "[Vantelo:Test] ========================================\n";

// Passed through the C interface as the opaque user pointer: the static callback casts it back, so
// whoever registers the callback must pass the address of one of these and keep it alive for the
// whole run.
struct SelfTestProgress
{
    // The stage text is copied into a string at the call, so the record does not depend on how
    // long the caller's pointer stays valid.
    std::vector<std::pair<float, std::string>> calls;
    static void callback (float f, const char* stage, void* user)
    {
        static_cast<SelfTestProgress*> (user)->calls.emplace_back (f, stage);
    }
};

/** The report of one self-test run over the given ids, and its result. */
std::pair<int, std::string> runCaptured (const std::vector<std::string>& ids, const vantelo::ModuleFactory& create, int rate)
{
    // GoogleTest allows one stderr capture at a time, so each capture must be read back before the
    // next starts. The result goes into a local first, so that the run is over when the text is
    // fetched.
    testing::internal::CaptureStderr();
    const int result = vantelo::runModuleSelfTest (ids, create, rate, nullptr, nullptr);
    return { result, testing::internal::GetCapturedStderr() };
}

// Builds a full report line, newline included, for a four-letter verdict. ERROR lines have two
// spaces after the verdict instead of three, so this layout fits PASS and FAIL but not ERROR.
std::string verdictLine (const std::string& id, const char* verdict, const std::string& detail)
{
    char line[256];
    std::snprintf (line, sizeof (line), "[Vantelo:Test] %-22s  %s   %s\n", id.c_str(), verdict, detail.c_str());
    return line;
}

/** Test modules: what a broken or a trivially correct module hands back. */
enum class Behaviour
{
    Copy,
    Reverse,
    Empty,
    Silent,
    // Throw raises a std::exception whose text the report must show. ThrowUnknown raises an int,
    // which carries no text and slips past a handler for std::exception.
    Throw,
    ThrowUnknown,
    // A copy of the input with one NaN in the middle, so that everything else about the signal
    // still looks healthy.
    NotFinite
};

class FakeModule : public ModuleBase
{
public:
    explicit FakeModule (Behaviour b) : behaviour (b) {}

    ModuleResult process (const float* input, int n, int sampleRate, ModuleParams&, Rng&, const vantelo::ModuleProgressFn&) override
    {
        // The throwing and empty cases leave before the output buffer is created, so they hand
        // back no samples at all.
        if (behaviour == Behaviour::Throw)
            throw std::runtime_error ("boom");
        if (behaviour == Behaviour::ThrowUnknown)
            throw 7;
        if (behaviour == Behaviour::Empty)
            return ModuleResult::empty (sampleRate);
        vantelo::MmapVector out (n);
        // Reverse reads from the far end: with n = 5, i = 0 takes input[4] and i = 4 takes
        // input[0]. NotFinite falls through to the plain copy here and is spoiled afterwards.
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = behaviour == Behaviour::Reverse ? input[n - 1 - i]
                : behaviour == Behaviour::Silent              ? 0.0f
                                                              : input[i];
        // The cast binds before the division, so 40000 samples put the NaN at index 20000. This
        // needs n to be at least 1.
        if (behaviour == Behaviour::NotFinite)
            out[(size_t) n / 2] = std::numeric_limits<float>::quiet_NaN();
        return out.release (n, sampleRate);
    }
    // The same for each fake whatever id it was made for, while the tests expect the listed id in
    // the report: the report's label comes from the id list and not from the module.
    const char* name() const override { return "fake"; }
    const char* description() const override { return "fake"; }
    std::span<const vantelo::ParamSpec> parameters() const override { return {}; }

private:
    Behaviour behaviour;
};

// The factory ignores the id it is asked for, but the self-test still picks its check by that id.
// A fake can therefore be judged as "lowpass" or "reverse". The behaviour is captured by value, so
// the factory stays valid after this call returns.
vantelo::ModuleFactory fakes (Behaviour behaviour)
{
    return [behaviour] (std::string_view) { return std::make_unique<FakeModule> (behaviour); };
}
} // namespace

TEST (ModuleSelfTest, ReportsEveryRegistryModuleInFrameWithProgressAndRepeatsExactly)
{
    const auto dir = fixtures::freshFolder ("self_test_report");
    ScopedEngine engine;
    loadTone (engine, dir, 8000, 1, 8000); // the test takes only the input's rate
    const auto ids = vantelo::ModuleRegistry::allModuleNames();
    // The number 38 is also written into the expected header, the results line and the progress
    // fractions below, so a change in the registry's size has to be carried to each of them.
    ASSERT_EQ (ids.size(), 38u);

    SelfTestProgress progress;
    testing::internal::CaptureStderr();
    const int result = vantelo_test_all_modules (engine, &SelfTestProgress::callback, &progress);
    const std::string report = testing::internal::GetCapturedStderr();

    EXPECT_EQ (result, 0) << report;
    // Searching backwards from position 0 can match at index 0 alone, which makes this a "starts
    // with" test. The 40000 samples are 5 s at the loaded 8000 Hz. The expected text stops after
    // the peak, leaving the rest of the analysis line open.
    EXPECT_EQ (report.rfind ("\n" + kRule
                                 + "[Vantelo:Test] DEEP MODULE TEST \xe2\x80\x94 38 modules\n"
                                   "[Vantelo:Test] Synthetic input: 40000 samples (5.00s) sr=8000\n"
                                   "[Vantelo:Test] Input analysis: peak=0.8500 ",
                             0),
               0u)
        << report;
    // Each search starts where the previous module's line was found, so a line that is present but
    // out of order counts as missing. The padding after the id keeps "pitch" from matching the
    // line of "pitch_drift".
    size_t at = 0;
    for (const auto& id : ids)
    {
        char head[64];
        std::snprintf (head, sizeof (head), "[Vantelo:Test] %-22s  PASS   ", id.c_str());
        const size_t found = report.find (head, at);
        ASSERT_NE (found, std::string::npos) << id << " missing or out of order";
        at = found;
    }
    const std::string ending = kRule + "[Vantelo:Test] RESULTS: 38 PASS, 0 FAIL, 0 ERROR (total 38)\n" + kRule + "\n";
    // Without this guard a report shorter than the ending would make the unsigned subtraction
    // below wrap round, and substr would throw.
    ASSERT_GE (report.size(), ending.size());
    EXPECT_EQ (report.substr (report.size() - ending.size()), ending);

    // One call before each of the 38 modules and a final one at 1.0. Module i reports i / 38, so
    // the twentieth (i = 19) comes at 0.5 and the last at about 0.974. The assertion also protects
    // the indexing in the loop.
    ASSERT_EQ (progress.calls.size(), 39u);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ (progress.calls[i].first, static_cast<float> (i) / 38.0f);
        EXPECT_EQ (progress.calls[i].second, "Testing: " + ids[i]);
    }
    EXPECT_EQ (progress.calls.back(), (std::pair<float, std::string> { 1.0f, "Test complete" }));

    // A null callback must be accepted and must not alter the report. Comparing the whole text
    // also means that nothing which varies between runs, such as a timing, may be printed in it.
    testing::internal::CaptureStderr();
    EXPECT_EQ (vantelo_test_all_modules (engine, nullptr, nullptr), 0);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), report); // fixed seeds

    // The test reads the engine once, at its start: loading another input while it runs
    // (at another rate) changes nothing in what it tests.
    struct Reload
    {
        VanteloEngine* engine;
        std::string path;
        static void callback (float, const char*, void* user)
        {
            auto* self = static_cast<Reload*> (user);
            // Emptying the path after the first call makes the load happen once, while the first
            // module is being announced, and not again at the later progress calls.
            if (! self->path.empty())
                vantelo_load_audio (self->engine, self->path.c_str());
            self->path.clear();
        }
    } reload { engine, dir + "/other.wav" };
    // At 16000 Hz five seconds would be 80000 samples, so a self-test that read the rate again
    // after the load would show it in its figures.
    fixtures::writeWav16 (reload.path, 16000, 1, toneSamples (16000, 1, 16000));
    testing::internal::CaptureStderr();
    EXPECT_EQ (vantelo_test_all_modules (engine, &Reload::callback, &reload), 0);
    // The load itself reports the new input's tone; the test's own report is unchanged.
    std::string withoutLoad = testing::internal::GetCapturedStderr();
    // Cuts from the load's tag up to and including its newline, so the lines on either side join
    // up as if the load had printed nothing.
    if (const auto line = withoutLoad.find ("[Vantelo:Input]"); line != std::string::npos)
        withoutLoad.erase (line, withoutLoad.find ('\n', line) + 1 - line);
    EXPECT_EQ (withoutLoad, report);
    // Shows that the reload really took place; otherwise the equal reports above would prove
    // nothing.
    EXPECT_EQ (vantelo_get_sample_rate (engine), 16000);
}

TEST (ModuleSelfTest, WithoutInputReturnsMinusOneAndPrintsNothing)
{
    ScopedEngine engine;
    testing::internal::CaptureStderr();
    EXPECT_EQ (vantelo_test_all_modules (engine, nullptr, nullptr), -1);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}

// Paulstretch runs on the whole input and the stretch module gets its "factor", so both
// come out near their expected lengths at every common rate.
TEST (ModuleSelfTest, TimeStretchModulesPassAtCommonRates)
{
    for (int rate : { 22050, 44100, 48000, 96000 })
    {
        SCOPED_TRACE (rate);
        const auto [result, report] = runCaptured ({ "paulstretch", "stretch" }, &vantelo::ModuleRegistry::create, rate);
        EXPECT_EQ (result, 0) << report;
        EXPECT_NE (report.find ("RESULTS: 2 PASS, 0 FAIL, 0 ERROR (total 2)"), std::string::npos);
    }
}

TEST (ModuleSelfTest, CountsMissingThrowingEmptyAndSilentModulesAndGoesOn)
{
    // The return type is spelled out because the branches return a null pointer and a pointer to
    // the derived class, from which no common type could be deduced.
    const vantelo::ModuleFactory factory = [] (std::string_view id) -> std::unique_ptr<ModuleBase> {
        if (id == "missing")
            return nullptr;
        if (id == "throws")
            return std::make_unique<FakeModule> (Behaviour::Throw);
        if (id == "empty")
            return std::make_unique<FakeModule> (Behaviour::Empty);
        if (id == "silent")
            return std::make_unique<FakeModule> (Behaviour::Silent);
        if (id == "throws_int")
            return std::make_unique<FakeModule> (Behaviour::ThrowUnknown);
        if (id == "stereo_width") // a single NaN among sound that would otherwise pass
            return std::make_unique<FakeModule> (Behaviour::NotFinite);
        return std::make_unique<FakeModule> (Behaviour::Copy);
    };
    const auto [result, report] = runCaptured (
        { "missing", "empty", "throws", "silent", "throws_int", "stereo_width", "eq_parametric" }, factory, 8000);
    // Failures and errors add up: empty, silent and stereo_width fail, while missing, throws and
    // throws_int are errors. The one good module comes last, so its PASS line shows that the run
    // went on past the others.
    EXPECT_EQ (result, 6);
    EXPECT_NE (report.find ("[Vantelo:Test] missing                 ERROR  registry failure\n"), std::string::npos);
    EXPECT_NE (report.find ("[Vantelo:Test] empty                   FAIL   empty output\n"), std::string::npos);
    EXPECT_NE (report.find ("[Vantelo:Test] throws                  ERROR  exception: boom\n"), std::string::npos);
    EXPECT_NE (report.find ("[Vantelo:Test] silent                  FAIL   SILENCE\n"), std::string::npos);
    EXPECT_NE (report.find ("[Vantelo:Test] throws_int              ERROR  exception: unknown\n"), std::string::npos);
    EXPECT_NE (report.find ("[Vantelo:Test] stereo_width            FAIL   non-finite output\n"), std::string::npos);
    EXPECT_NE (report.find ("[Vantelo:Test] eq_parametric           PASS   corr=1.0000 peak=0.8500\n"), std::string::npos);
    EXPECT_NE (report.find ("RESULTS: 1 PASS, 3 FAIL, 3 ERROR (total 7)"), std::string::npos);

    EXPECT_EQ (runCaptured ({ "missing", "empty" }, factory, 8000).first, 2);
    // Counts stay apart from the result codes however many modules fail: one is not
    // "no input" (-1), nine are not "internal error" (-9).
    for (const int failing : { 1, 9 })
    {
        // The same id repeated: duplicates are tested and counted one by one, not merged.
        const std::vector<std::string> ids (static_cast<size_t> (failing), "empty");
        EXPECT_EQ (runCaptured (ids, factory, 8000).first, failing);
    }
}

// A module that hands its input back unchanged must fail every check that looks for an
// effect and pass those that only ask for sound.
TEST (ModuleSelfTest, ChecksJudgeAnUnchangedSignal)
{
    struct Case
    {
        const char* id;
        const char* verdict;
        // The beginning of the expected detail, not necessarily all of it: "reverseCorr=" leaves
        // the value open.
        const char* detail;
    };
    // At 8000 Hz the input has 40000 samples, so an unchanged length is 40000 / 80000 = 0.50 of
    // what paulstretch should give and 40000 / 60000 = 0.67 for stretch. Words such as
    // "compression applied" or "spectral shift detected" stand in the detail even beside FAIL, so
    // the verdict has to be read from its own column.
    const Case cases[] = {
        { "lowpass", "FAIL", "highFreq: 0.099->0.099 (100% of input)" },
        { "highpass", "FAIL", "lowFreq: 0.621->0.621 (100% of input)" },
        { "reverse", "FAIL", "reverseCorr=" },
        { "normalize", "FAIL", "peak=0.8500 (>0.9 expected)" },
        { "paulstretch", "FAIL", "len=40000 (expected~80000, ratio=0.50)" },
        { "stretch", "FAIL", "len=40000 (expected~60000, ratio=0.67)" },
        { "spectral_freeze", "PASS", "duration=5.00s (3-8s expected), corr=1.0000" },
        { "tremolo", "FAIL", "blockVar: 0.007370->0.007370 (ratio=1.0x)" },
        { "ring_mod", "FAIL", "corr=1.0000 (<0.9 expected), spectral shift detected" },
        { "bitcrush", "FAIL", "corr=1.0000 (<0.99 expected for 3-bit crush)" },
        { "reverb", "FAIL", "corr=1.0000, crest: 3.08->3.08" },
        { "delay", "FAIL", "len: 40000->40000 (tail added=NO)" },
        { "compressor", "FAIL", "peak: 0.8500->0.8500, corr=1.0000 (compression applied)" },
        { "spectral_gate", "PASS", "corr=1.0000, spectral modification applied" },
        { "stutter", "PASS", "corr=1.0000, len=40000, effect applied" },
        { "fade", "FAIL", "rms: 0.2759->0.2759 (100% of input, should decrease)" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto [result, report] = runCaptured ({ c.id }, fakes (Behaviour::Copy), 8000);
        EXPECT_EQ (result, std::strcmp (c.verdict, "PASS") == 0 ? 0 : 1);
        char head[96];
        std::snprintf (head, sizeof (head), "[Vantelo:Test] %-22s  %s   %s", c.id, c.verdict, c.detail);
        EXPECT_NE (report.find (head), std::string::npos) << report;
    }

    // The counterpart to the failing copy above: an exact reversal must correlate fully, which
    // shows that the check can pass as well as fail.
    const auto [result, report] = runCaptured ({ "reverse" }, fakes (Behaviour::Reverse), 8000);
    EXPECT_EQ (result, 0);
    EXPECT_NE (report.find (verdictLine ("reverse", "PASS", "reverseCorr=1.0000 (>0.8 expected)")), std::string::npos);
}

TEST (ModuleSelfTest, SyntheticInputRampsAtBothEndsAndPeaksAt085)
{
    const auto input = vantelo::makeSelfTestInput (48000);
    ASSERT_EQ (input.size(), 240000u);
    EXPECT_EQ (input.front(), 0.0f);
    float peak = 0.0f, startPeak = 0.0f, endPeak = 0.0f;
    for (size_t k = 0; k < input.size(); ++k)
    {
        const float a = std::abs (input[k]);
        peak = std::max (peak, a);
        // At 48000 Hz, 480 samples are 10 ms. A straight ramp over 4800 samples would have reached
        // a tenth of the 0.85 peak there, 0.085, which is just under the 0.1 limit.
        if (k < 480)
            startPeak = std::max (startPeak, a);
        if (k >= input.size() - 480)
            endPeak = std::max (endPeak, a);
    }
    EXPECT_FLOAT_EQ (peak, 0.85f);
    EXPECT_LT (startPeak, 0.1f); // a tenth of the 4800-sample ramp
    EXPECT_LT (endPeak, 0.1f);
    // A second call must give the same samples exactly, since the repeatable report depends on an
    // input that never varies for a given rate.
    EXPECT_EQ (vantelo::makeSelfTestInput (48000), input);
}

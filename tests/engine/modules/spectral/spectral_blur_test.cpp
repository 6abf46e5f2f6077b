#include "modules/spectral/spectral_blur.h"
#include "engine/modules/spectral/spectral_test_support.h"

#include <gtest/gtest.h>

using namespace vantelo;
using namespace spectraltest;

namespace
{
std::vector<float> blur (const std::vector<float>& input, float amount, float time, float wet)
{
    SpectralBlurModule module;
    return runModule (module, input, kRate, { { "blur_amount", amount }, { "time_blur", time }, { "wet", wet } }).samples;
}
} // namespace

TEST (SpectralBlur, WithoutBlurTheResynthesisGivesBackTheInput)
{
    const auto input = texture (2 * kRate, kRate);
    const auto out = blur (input, 0.05f, 0.1f, 1.0f);
    ASSERT_EQ (out.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (out[i], input[i], 2e-4) << i;
}

TEST (SpectralBlur, TimeBlurNeedsThreeFrames)
{
    // 2559 samples make one frame, 3072 make three.
    for (const auto& [n, blurs] : { std::pair { 2559, false }, std::pair { 3072, true } })
    {
        const auto input = texture (n, kRate);
        EXPECT_EQ (blur (input, 0.05f, 3.0f, 1.0f) != blur (input, 0.05f, 0.05f, 1.0f), blurs) << n;
    }
}

TEST (SpectralBlur, SamplesBeyondTheFramesAreTheDryInput)
{
    // One frame covers 0 .. 2047; the rest has no weight. A loud tail keeps the level
    // match at 1, so the tail comes back unchanged.
    std::vector<float> input = texture (2348, kRate, 0.1f);
    input[2200] = 0.5f;
    const auto out = blur (input, 4.0f, 1.0f, 1.0f);
    ASSERT_EQ (out.size(), input.size());
    for (size_t i = 2048; i < input.size(); ++i)
        ASSERT_EQ (out[i], input[i]) << i;
    EXPECT_NE (out[1000], input[1000]);
}

TEST (SpectralBlur, SilenceStaysSilentAndLoudOutputEndsAt09)
{
    const auto silent = blur (std::vector<float> (5000, 0.0f), 4.0f, 2.0f, 0.7f);
    EXPECT_EQ (silent.size(), 5000u);
    EXPECT_EQ (peakOf (silent), 0.0f);

    EXPECT_FLOAT_EQ (peakOf (blur (squareWave (5000, 16), 4.0f, 2.0f, 1.0f)), 0.9f);
}

TEST (SpectralBlur, WindowEdgesDoNotTurnTheBodyDown)
{
    // Blurred frames are not window-shaped; divided by the bare weight near the ends they
    // spiked far above the body, and the level match then pushed the body down.
    const auto input = texture (3 * kRate, kRate);
    const auto out = blur (input, 8.0f, 5.0f, 1.0f);
    const std::vector<float> body (out.begin() + 2048, out.end() - 2048);
    EXPECT_GT (peakOf (body), 0.4f * peakOf (input));
}

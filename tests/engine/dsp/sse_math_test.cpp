#include "dsp/sse_math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantelo;

TEST (SseMath, SinCosMatchesTheLibraryAcrossSeveralTurns)
{
    // Covers every quadrant, the turn boundaries and the angles a smoothed phase can reach.
    float maxError = 0.0f;
    for (int i = -40000; i <= 40000; i += 4)
    {
        alignas (16) float x[4], s[4], c[4];
        for (int lane = 0; lane < 4; ++lane)
            x[lane] = static_cast<float> (i + lane) * 0.00031f;
        __m128 sv, cv;
        ssemath::sinCos (_mm_load_ps (x), sv, cv);
        _mm_store_ps (s, sv);
        _mm_store_ps (c, cv);
        for (int lane = 0; lane < 4; ++lane)
        {
            maxError = std::max (maxError, std::abs (s[lane] - static_cast<float> (std::sin (static_cast<double> (x[lane])))));
            maxError = std::max (maxError, std::abs (c[lane] - static_cast<float> (std::cos (static_cast<double> (x[lane])))));
        }
    }
    EXPECT_LT (maxError, 3e-7f);
}

#pragma once
// The short-time Fourier frame shared by the FFT-based modules: a periodic Hann window
// for analysis, its square root (or the window itself) for resynthesis, and overlap-add
// into caller-owned output and weight arrays. The modules divide the overlap-added
// output by the overlap-added window product, so every hop and window pair
// reconstructs at unit gain wherever the frames overlap enough.

#include "dsp/fft_real.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vantelo
{
/** Periodic Hann window in single precision: 0.5 (1 - cos(2 pi i / n)), i = 0 .. n - 1. */
std::vector<float> periodicHann (int n);

class StftFrame
{
public:
    enum class Synthesis
    {
        SquareRootHann, // resynthesis window sqrt(w); weight w * sqrt(w)
        Hann // resynthesis window w; weight w * w
    };

    /** size must be a power of two of at least 4. */
    explicit StftFrame (int size, Synthesis synthesis = Synthesis::SquareRootHann);

    int size() const noexcept { return frameSize; }
    int numBins() const noexcept { return frameSize / 2 + 1; }

    /** The current frame's bins, interleaved (re, im), numBins() pairs. */
    float* bins() noexcept { return fft.buffer(); }

    /** Windows input[start .. start + size) (silence outside 0 .. n) and transforms it. */
    void analyse (const float* input, int64_t n, int64_t start) noexcept;

    /** Magnitude of bin k of the current frame. */
    float magnitude (int k) noexcept
    {
        const float* buf = fft.buffer();
        const float re = buf[2 * k], im = buf[2 * k + 1];
        return std::sqrt (re * re + im * im);
    }

    /** Transforms the current bins back to samples and adds them, windowed, into
        output[position + j] and the window product into weight[position + j], for the
        positions that fall inside 0 .. length. */
    void overlapAdd (float* output, float* weight, int64_t position, int64_t length) noexcept;

    const std::vector<float>& analysisWindow() const noexcept { return analysis; }

private:
    int frameSize;
    simd::FftReal fft;
    std::vector<float> analysis, synthesis, product;
};

namespace spectral
{
/** Two rounds of a forward then backward one-pole smoother across count values, in
        place: y[k] = (1 - alpha) y[k -/+ 1] + alpha x[k]. Zero-phase, so peaks stay put. */
void smoothBothWays (float* values, int count, float alpha) noexcept;

/** The same on rowCount independent arrays, with results identical to one call each:
        the recursion is bound by latency, so four chains side by side cost little more than one. */
void smoothBothWays (float* const* rows, int rowCount, int count, float alpha) noexcept;

/** Fraction of the largest overlap-added weight below which a sample counts as not
        reached by the frames. A modified frame is no longer window-shaped, so where the
        windows nearly vanish (the first frame's start, the last frame's tail) dividing
        by the bare weight blows its edges up into spikes many times the signal, and the
        peak rules that follow then turn the whole output down. Inside the input the
        frames overlap enough that no sample falls below it. */
inline constexpr float kReachedWeight = 0.1f;

/** Divisor for overlap-added samples: the weight, floored at kReachedWeight of the
        largest one, so that unreached samples fade out instead of spiking. */
class WeightDivisor
{
public:
    WeightDivisor (const float* weight, int64_t n) noexcept;
    float operator() (float weight) const noexcept { return weight > floor ? weight : floor; }

private:
    float floor;
};

/** Divides each overlap-added sample by its weight where the frames reach it, and
        takes the dry input sample where they do not (weight at most kReachedWeight of
        the largest): the start, the tail after the last frame, an input shorter than a frame. */
void divideOrKeepDry (float* output, const float* weight, const float* input, int64_t n) noexcept;

/** The ending shared by the modules that keep their input length: bring the
        resynthesis to the input's peak, mix it with the dry input by wet, and pull a
        peak above 0.95 down to 0.9. Samples that are not finite count as silence. */
void matchLevelMixAndCeil (float* output, const float* input, int64_t n, float wet) noexcept;
} // namespace spectral
} // namespace vantelo

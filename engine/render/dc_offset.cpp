#include "render/dc_offset.h"

#include "dsp/iir_design.h"
#include "dsp/iir_section.h"
#include "dsp/signal_analysis.h"

#include <cmath>
#include <cstdio>

namespace vantelo
{

ChannelMeans channelMeans (const StereoSignal& s)
{
    double means[2] = {};
    if (s.numSamples > 0)
        stereo::forEachChannelConcurrently (s, [&] (float* x) {
            double sum = 0.0;
            for (int i = 0; i < s.numSamples; ++i)
                sum += x[i];
            means[x == s.left ? 0 : 1] = sum / s.numSamples;
        });
    return { means[0], means[1] };
}

bool removeMasterDc (const StereoSignal& s, const ChannelMeans* known)
{
    constexpr float cornerHz = 10.0f;
    if (s.numSamples <= 0 || ! designableBelowNyquist (cornerHz, s.sampleRate))
        return false;
    // The worst mean, taken left first as one channel after the other would.
    const ChannelMeans read = known != nullptr ? *known : channelMeans (s);
    const double means[2] = { read.left, read.right };
    double worst = 0.0;
    for (const double mean : means)
        if (std::abs (mean) > std::abs (worst))
            worst = mean;
    if (! (std::abs (worst) > kMasterDcGuard))
        return false;
    // Not a subtracted mean: the offset sits where the limiter worked, mostly under the
    // fades, and a constant taken off would leave it there and shift the silence around it.
    // Forwards and backwards, the phase stays put and every band above 40 Hz keeps its
    // level to within 0.03 dB.
    const auto highPass = iir::highPass<double> (s.sampleRate, cornerHz, std::sqrt (2.0) / 2.0);
    stereo::forEachChannelConcurrently (s, [&] (float* x) {
        const int n = s.numSamples;
        IirSection<double> forward (highPass), backward (highPass);
        forward.run (
            n, [&] (int i) { return static_cast<double> (x[i]); }, [&] (int i, double y) { x[i] = static_cast<float> (y); });
        backward.run (
            n,
            [&] (int j) { return static_cast<double> (x[n - 1 - j]); },
            [&] (int j, double y) { x[n - 1 - j] = static_cast<float> (y); });
    });
    std::fprintf (stderr, "[Vantelo:Stereo] DC offset %.1e removed (%.0f Hz high-pass)\n", worst, static_cast<double> (cornerHz));
    return true;
}
} // namespace vantelo

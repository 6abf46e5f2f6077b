#pragma once
// Level figures of a result read with the benchmarks' own meters, not the engine's:
// integrated loudness as ITU-R BS.1770-4 defines it (K-weighting designed for the
// result's rate, 400 ms blocks with 75 % overlap, the -70 LUFS and -10 LU gates, the
// channels' powers summed), and how far the quietest stretch between the fades (a third
// of what lies between them, at most 30 s) sits under the loudest one of the same length. The fades are those the mastering makes: 3.5 s at each end, the
// fade-out grown over a quiet tail (up to 30 % of the result or 60 s) as it grows it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bench
{
/** One biquad in direct form one, in double precision. */
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator() (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

/** The two K-weighting stages for a sample rate (the analogue prototypes of BS.1770). */
inline std::vector<Biquad> kWeighting (int rate)
{
    const double pi = 3.14159265358979323846;
    double K = std::tan (pi * 1681.974450955533 / rate);
    const double Q = 0.7071752369554196, Vh = std::pow (10.0, 3.999843853973347 / 20.0), Vb = std::pow (Vh, 0.4996667741545416);
    double a0 = 1.0 + K / Q + K * K;
    Biquad shelf { (Vh + Vb * K / Q + K * K) / a0,
                   2.0 * (K * K - Vh) / a0,
                   (Vh - Vb * K / Q + K * K) / a0,
                   2.0 * (K * K - 1.0) / a0,
                   (1.0 - K / Q + K * K) / a0 };
    K = std::tan (pi * 38.13547087602444 / rate);
    const double Qh = 0.5003270373238773;
    a0 = 1.0 + K / Qh + K * K;
    Biquad highPass { 1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Qh + K * K) / a0 };
    return { shelf, highPass };
}

/** Integrated loudness in LUFS of the channels together; -200 when no block passes the
    absolute gate. */
inline double integratedLoudness (const std::vector<const float*>& channels, int64_t n, int rate)
{
    const int64_t hop = rate / 10, block = 4 * hop;
    if (n < block || channels.empty())
        return -200.0;
    // Power of every 100 ms quarter, summed over the channels.
    std::vector<double> quarters (static_cast<size_t> (n / hop), 0.0);
    for (const float* x : channels)
    {
        auto k = kWeighting (rate);
        for (int64_t i = 0; i < static_cast<int64_t> (quarters.size()) * hop; ++i)
        {
            const double y = k[1](k[0](x[i]));
            quarters[static_cast<size_t> (i / hop)] += y * y;
        }
    }
    std::vector<double> blocks;
    for (size_t q = 3; q < quarters.size(); ++q)
        blocks.push_back ((quarters[q - 3] + quarters[q - 2] + quarters[q - 1] + quarters[q]) / static_cast<double> (block));
    const auto loudness = [] (double power) { return -0.691 + 10.0 * std::log10 (std::max (power, 1e-30)); };
    const auto gatedMean = [&] (double gate) {
        double sum = 0.0;
        int count = 0;
        for (double z : blocks)
            if (loudness (z) > gate)
                sum += z, ++count;
        return count > 0 ? sum / count : -1.0;
    };
    const double absolute = gatedMean (-70.0);
    if (absolute < 0.0)
        return -200.0;
    const double relative = gatedMean (loudness (absolute) - 10.0);
    return loudness (relative < 0.0 ? absolute : relative);
}

/** How far under the loudest stretch the quietest one sits, between the fades. */
struct BuriedFigures
{
    int stretchSeconds = 0; // a third of the seconds between the fades, at most 30
    double stretchDb = 0.0; // quietest such stretch under the loudest one, dB (0 with no room for two)
    double deepSeconds = 0.0; // longest run of seconds more than 30 dB under the loudest 3 s
};

inline BuriedFigures buriedStretches (const std::vector<const float*>& channels, int64_t n, int rate)
{
    BuriedFigures f;
    const int64_t B = std::max (rate, 1), blocks = n / B;
    if (channels.empty() || blocks < 2)
        return f;
    std::vector<double> power (static_cast<size_t> (blocks), 0.0);
    for (int64_t j = 0; j < blocks; ++j)
    {
        double sum = 0.0;
        for (const float* x : channels)
            for (int64_t i = j * B; i < (j + 1) * B; ++i)
                sum += static_cast<double> (x[i]) * x[i];
        power[static_cast<size_t> (j)] = sum / static_cast<double> (B * static_cast<int64_t> (channels.size()));
    }
    // The master fade's reach: 3.5 s, the fade-out over a quiet tail after the last two
    // consecutive seconds at 71 % of the 60th percentile of the non-silent seconds.
    const int64_t quarter = n / 4;
    const int64_t fadeIn = std::min (quarter, static_cast<int64_t> (3.5 * rate));
    int64_t fadeOut = fadeIn;
    if (blocks > 8)
    {
        std::vector<double> levels;
        for (double p : power)
            if (std::sqrt (p) > 1e-5)
                levels.push_back (std::sqrt (p));
        if (! levels.empty())
        {
            std::sort (levels.begin(), levels.end());
            const size_t a = levels.size();
            const double H = 0.71 * levels[std::min (a - 1, 15 * a / 25)];
            int64_t end = blocks;
            for (int64_t j = blocks - 1; j >= 1; --j)
                if (std::sqrt (power[static_cast<size_t> (j)]) >= H && std::sqrt (power[static_cast<size_t> (j - 1)]) >= H)
                {
                    end = j + 1;
                    break;
                }
            const int64_t tail = n - std::min (n, end * B);
            if (tail >= fadeOut)
                fadeOut = std::min (
                    tail, std::max (fadeOut, std::min (static_cast<int64_t> (n * 0.3), static_cast<int64_t> (60) * rate)));
        }
    }
    // Whole seconds inside the fades.
    const int64_t first = (fadeIn + B - 1) / B, last = (n - fadeOut) / B; // [first, last)
    const auto windowPowers = [&] (int64_t len) {
        std::vector<double> w;
        for (int64_t j = first; j + len <= last; ++j)
        {
            double sum = 0.0;
            for (int64_t k = j; k < j + len; ++k)
                sum += power[static_cast<size_t> (k)];
            w.push_back (sum / static_cast<double> (len));
        }
        return w;
    };
    const auto db = [] (double p) { return 10.0 * std::log10 (std::max (p, 1e-20)); };
    f.stretchSeconds = static_cast<int> (std::min<int64_t> (30, std::max<int64_t> (0, last - first) / 3));
    const std::vector<double> stretches = windowPowers (std::max (f.stretchSeconds, 1));
    if (stretches.size() >= 2)
    {
        const auto [lo, hi] = std::minmax_element (stretches.begin(), stretches.end());
        f.stretchDb = db (*hi) - db (*lo);
    }
    const std::vector<double> three = windowPowers (3);
    if (! three.empty())
    {
        const double loudest = *std::max_element (three.begin(), three.end());
        int64_t run = 0, longest = 0;
        for (int64_t j = first; j < last; ++j)
        {
            run = db (power[static_cast<size_t> (j)]) < db (loudest) - 30.0 ? run + 1 : 0;
            longest = std::max (longest, run);
        }
        f.deepSeconds = static_cast<double> (longest);
    }
    return f;
}
} // namespace bench

// The loudness law for quiet takes, read over a sweep rather than examples: copies of many
// kinds of take (noise floors, a room, a voice, a crowd, tones, a swelling pad, plucks over
// hiss, a knock in a quiet bed, very low and very high content, low drones, speech and a
// melody whose pauses are digital silence) at falling levels, in every storage (float, 24,
// 16 and 8 bits, dithered or not, Ogg Vorbis and MP3) and at three rates, with clicks, a
// burst, a DC offset, blocks of silence and offsets that switch on or drift added, each made
// into a result through the C interface and read with the engine's own meters; and files of
// nothing in every storage. A neighbour of an example must never flip the verdict: each rule
// below names the property and its own bound, and a limit is a figure, never a case's name.
//
// The test runs a sparse grid; VANTELO_LEVEL_SWEEP=full runs every take in every storage and
// rate at every dB from -40 to -120 dBFS (8 bits from -1 to -48) with 0.5-dB steps where a
// series changes fast (hours on one core; VANTELO_LEVEL_SWEEP_THREADS sets how many engines
// run at once).

#include "engine/support/engine_test_util.h"
#include "engine/support/fixtures.h"
#include "render/loudness_meter.h"
#include "render/true_peak.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

// A namespace of its own: the test files of a folder are compiled together.
namespace level_law_sweep
{
// ------------------------------------------------------------------ the rules' bounds

/** R1: a quieter copy's result is never more than this louder than a louder copy's. */
constexpr double kMostRiseLu = 0.5;
/** R2: between neighbouring listed copies, at most this many LU quieter per dB quieter. */
constexpr double kSteepestFallLuPerDb = 1.5;
/** Where the law falls short, each limit bounded by its own figure. A take whose RMS stands
    less than kNearRoundingDb over its storage's step has its own floor sunk into the
    format's rounding, where it can no longer be read: there a quieter copy may come out up
    to kMostRiseNearRoundingLu louder (R1), fall up to kSteepestFallNearRoundingLuPerDb per dB
    (R2), and copies at other rates lie up to kMostRateSpreadNearRoundingLu apart (R5). Within
    kInRoundingDb of its step, a take is a few steps at the most: its quiet moments round to
    zeros, and how much of it reads as floor turns from one copy to the next, so that it may
    fall up to kSteepestFallInRoundingLuPerDb per dB. Deep
    beyond the working level's reach, a floor read a decibel either side of where a sound
    turns into its floor moves the hold by some beyondReachDb / 10 per decibel: over the
    step from there, a quieter copy may come out up to kMostRiseBeyondReachLu louder (R1). */
constexpr double kNearRoundingDb = 20.0;
constexpr double kMostRiseNearRoundingLu = 10.0;
constexpr double kSteepestFallNearRoundingLuPerDb = 2.0;
constexpr double kInRoundingDb = 6.0;
constexpr double kSteepestFallInRoundingLuPerDb = 16.0;
constexpr double kMostRateSpreadNearRoundingLu = 21.0;
constexpr double kMostRiseBeyondReachLu = 3.0;
/** R5: copies of a take held under the target at every rate, whose floor each rate's
    converter moves a little, lie up to this far apart (a babble, whose quieter bands read
    as steady at one rate and as swelling at another, the furthest). */
constexpr double kMostRateSpreadBeyondReachLu = 5.0;
/** R3: where a take's results lie this far down, near the meter's line for silence, the
    chains' own level carries one copy's result under that line and another's over it: a
    listed copy under a refused one counts only where it comes out louder than this. */
constexpr double kNearSilenceLineLufs = -50.0;
/** R4: a 50-ms burst 10 dB over a voice's peak that lands in one of its pauses lowers that
    pause's band floor, and so the voice's result, by up to this much. */
constexpr double kMostBurstInPauseMoveLu = 5.0;
/** R4: a click, a 1-ms click, a 50-ms burst, a DC offset, a block of silence before or after
    the take, or an offset switched on or drifting up to the take's RMS moves a result at most
    this far (and a variant is listed whenever its plain take is). */
constexpr double kMostVariantMoveLu = 3.0;
/** R5: copies of one take at one level agree this closely (and in listed or refused) across
    rates, and across storages where the take's RMS stands kLeastRmsOverStepDb or more over the
    storage's step. Near the refusal line too: a rate moves what a listener hears of a take by
    far less than a dB, so it may not move the verdict. */
constexpr double kMostRateOrStorageSpreadLu = 3.0;
constexpr double kLeastRmsOverStepDb = 30.0;
/** R6: an 8- or 16-bit file (or a lossy file encoded from a 16-bit one) whose samples never
    pass this many steps holds nothing but rounding or dither. */
constexpr int kNothingSteps = 1;
/** R7: the engine's loudness target for a stereo result (its louder channel), and how far
    under it a result may come out without the hold being said. */
constexpr double kTargetLufs = -16.0;
constexpr double kLeastHoldSaidLu = 1.0;
/** R7: how closely the loudness a hold reports matches the result's linked loudness. */
constexpr double kHoldFigureSlackLu = 1.0;
/** R8: the ceiling a result's true peak keeps (as a long-filter meter reads it from the
    file), with the meter's rounding. */
constexpr double kCeilingDbtp = -1.0;
constexpr double kCeilingSlackDb = 0.05;
/** R9: a copy of which at least this share of 50-ms frames (each frame's own mean taken away,
    both channels' power averaged) stands kHeardOverNoiseDb or more over its storage's noise is
    heard by anyone, and is never refused. The noise is the rounding's step/sqrt(12), or the
    dither's step/2; a lossy file's is that of the 16-bit copy it was encoded from. */
constexpr double kLeastHeardShare = 0.25;
constexpr double kHeardOverNoiseDb = 10.0;
constexpr double kFrameSeconds = 0.05;
/** R10: a steady tone, chord, drone or swelling pad alone in a 24-bit or float file whose RMS
    stands kLeastRmsOverStepDb or more over the step (float: at any level) is sound, not a floor:
    it is listed, within this of its series' loudest copy and of the target. */
constexpr double kMostToneUnderLoudestLu = 1.5;
constexpr double kMostToneShortOfTargetLu = 1.0;

// ------------------------------------------------------------------ the run's settings

constexpr const char* kStyle = "choral";
constexpr const char* kPreset = "dreamy_voice";
constexpr int kChaos = 40, kBrightness = 20, kIntensity = 20;
constexpr uint32_t kGeneratorSeed = 11;
constexpr double kTakeSeconds = 10.0; // the length the click rule (R4) is stated for
constexpr float kResultMinutes = 0.05f;

// ------------------------------------------------------------------ the takes

enum class Take
{
    White,
    Pink,
    Brown,
    Room, // brown noise with a 50-Hz hum under it
    Voice, // a formant-synthesised voice in words, over a mic's hiss 40 dB down
    Crowd, // three such voices over a pink bed 20 dB down
    Sine,
    Chord,
    Pad, // a chord that swells and falls
    Pluck, // plucked notes over hiss 15 dB down
    Knock, // knocks and a bell in a quiet bed
    Low, // 20-40 Hz noise
    High, // 16-20 kHz noise (48 kHz only)
    Drone, // 12 partials of 65.4 Hz at 1/k
    Bass, // 10 partials of 41.2 Hz at 1/k
    Organ, // an organ's fifth: 8 partials each of 87.3 and 130.8 Hz
    Talk, // a voice in sentences whose pauses are digital silence
    Melody, // decaying notes with rests of digital silence
    Rain, // drops (decaying bursts of 1.5-8 kHz noise) over a pink bed they stand far over
    ClearRain // the same drops over a bed 32 dB quieter: a sound some 28 dB over its floor
};
constexpr Take kAllTakes[] = { Take::White, Take::Pink,  Take::Brown, Take::Room,   Take::Voice, Take::Crowd, Take::Sine,
                               Take::Chord, Take::Pad,   Take::Pluck, Take::Knock,  Take::Low,   Take::High,  Take::Drone,
                               Take::Bass,  Take::Organ, Take::Talk,  Take::Melody, Take::Rain };

const char* takeName (Take t)
{
    static const char* const names[] = { "white", "pink",  "brown", "room",   "voice", "crowd",     "sine",
                                         "chord", "pad",   "pluck", "knock",  "low",   "high",      "drone",
                                         "bass",  "organ", "talk",  "melody", "rain",  "clear rain" };
    return names[static_cast<int> (t)];
}

/** Steady tones alone in their file: sound at any level their storage holds them well (R10). */
bool isTonal (Take t)
{
    return t == Take::Sine || t == Take::Chord || t == Take::Pad || t == Take::Drone || t == Take::Bass || t == Take::Organ;
}

/** Takes whose pauses are exact zeros: their mean is left in, so that the zeros stay zeros. */
bool hasDigitalPauses (Take t)
{
    return t == Take::Talk || t == Take::Melody;
}

enum class Variant
{
    Plain,
    Click, // one sample 30 dB over the take's peak
    Click1ms, // a 1-ms Hann click 20 dB over
    Burst, // 50 ms of noise 10 dB over
    Dc, // a DC offset 10 dB over
    Lead, // 0.1 s of digital zeros before the take
    Trail, // 0.1 s of digital zeros after it
    DcStep, // a constant at the take's RMS switched on halfway through
    DcDrift // a constant growing linearly from 0 to the take's RMS over the take
};
constexpr Variant kClickVariants[] = { Variant::Click, Variant::Click1ms, Variant::Burst, Variant::Dc };
constexpr Variant kShiftVariants[] = { Variant::Lead, Variant::Trail, Variant::DcStep, Variant::DcDrift };

const char* variantName (Variant v)
{
    static const char* const names[] = { "", "+click", "+click1ms", "+burst", "+dc", "+lead", "+trail", "+dcstep", "+dcdrift" };
    return names[static_cast<int> (v)];
}

double variantOverPeakDb (Variant v)
{
    switch (v)
    {
        case Variant::Click: return 30.0;
        case Variant::Click1ms: return 20.0;
        case Variant::Burst:
        case Variant::Dc: return 10.0;
        default: break;
    }
    return 0.0;
}

enum class Storage
{
    Float,
    Int24,
    Int16,
    Int16Dithered,
    Int8, // unsigned 8-bit WAV
    Int8Dithered,
    Ogg, // Vorbis encoded from the rounded 16-bit copy
    Mp3 // likewise
};
constexpr Storage kAllStorages[] = { Storage::Float, Storage::Int24,        Storage::Int16, Storage::Int16Dithered,
                                     Storage::Int8,  Storage::Int8Dithered, Storage::Ogg,   Storage::Mp3 };

const char* storageName (Storage s)
{
    static const char* const names[] = { "float", "24-bit", "16-bit", "16-bit dithered", "8-bit", "8-bit dithered", "Ogg", "MP3" };
    return names[static_cast<int> (s)];
}

/** The bits of the storage's samples, or of the 16-bit copy a lossy file is encoded from
    (0 for float). */
int storageBits (Storage s)
{
    switch (s)
    {
        case Storage::Float: return 0;
        case Storage::Int24: return 24;
        case Storage::Int8:
        case Storage::Int8Dithered: return 8;
        default: return 16;
    }
}

bool isDithered (Storage s)
{
    return s == Storage::Int16Dithered || s == Storage::Int8Dithered;
}

bool isLossy (Storage s)
{
    return s == Storage::Ogg || s == Storage::Mp3;
}

/** One step of the storage, in dBFS (float has none). */
double stepDb (Storage s)
{
    return s == Storage::Float ? -std::numeric_limits<double>::infinity() : 20.0 * std::log10 (std::pow (2.0, 1 - storageBits (s)));
}

/** The storage's own noise, in dBFS: rounding's step/sqrt(12), or TPDF dither's step/2. */
double noiseDb (Storage s)
{
    return stepDb (s) + 20.0 * std::log10 (isDithered (s) ? 0.5 : 1.0 / std::sqrt (12.0));
}

constexpr int kAllRates[] = { 48000, 22050, 8000 };

/** A second-order section (RBJ's cookbook), run in double. */
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    static Biquad make (const char kind, double f, double q, int rate)
    {
        const double w = 2.0 * M_PI * f / rate, cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        Biquad s;
        double a0 = 1.0 + alpha;
        if (kind == 'l')
        {
            s.b0 = s.b2 = (1.0 - cw) / 2.0;
            s.b1 = 1.0 - cw;
        }
        else if (kind == 'h')
        {
            s.b0 = s.b2 = (1.0 + cw) / 2.0;
            s.b1 = -(1.0 + cw);
        }
        else // band-pass, 0 dB at its centre
        {
            s.b0 = alpha;
            s.b1 = 0.0;
            s.b2 = -alpha;
        }
        s.a1 = -2.0 * cw;
        s.a2 = 1.0 - alpha;
        s.b0 /= a0;
        s.b1 /= a0;
        s.b2 /= a0;
        s.a1 /= a0;
        s.a2 /= a0;
        return s;
    }
    double operator() (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

void filter (std::vector<double>& x, std::vector<Biquad> sections)
{
    for (double& v : x)
        for (Biquad& s : sections)
            v = s (v);
}

struct Stereo
{
    std::vector<double> l, r;
};

/** A take of kTakeSeconds at rate, both channels, peaking at 1 (mean removed). Each take
    has a fixed seed of its own, so that a take is the same file in every run. */
Stereo makeTake (Take take, int rate)
{
    const auto n = static_cast<size_t> (kTakeSeconds * rate);
    std::mt19937 rng (1000u + static_cast<unsigned> (take));
    std::normal_distribution<double> gauss;
    auto white = [&] {
        std::vector<double> w (n);
        for (double& v : w)
            v = gauss (rng);
        return w;
    };
    auto pink = [&] {
        // Paul Kellett's filter: within 0.5 dB of -3 dB an octave over the audible band.
        std::vector<double> w = white();
        double b[7] = {};
        for (double& v : w)
        {
            const double x = v;
            b[0] = 0.99886 * b[0] + x * 0.0555179;
            b[1] = 0.99332 * b[1] + x * 0.0750759;
            b[2] = 0.96900 * b[2] + x * 0.1538520;
            b[3] = 0.86650 * b[3] + x * 0.3104856;
            b[4] = 0.55000 * b[4] + x * 0.5329522;
            b[5] = -0.7616 * b[5] - x * 0.0168980;
            v = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + x * 0.5362;
            b[6] = x * 0.115926;
        }
        return w;
    };
    auto brown = [&] {
        std::vector<double> w = white();
        const double leak = std::exp (-2.0 * M_PI * 10.0 / rate);
        double y = 0.0;
        for (double& v : w)
            v = y = leak * y + v;
        return w;
    };
    auto rms = [] (const std::vector<double>& x) {
        double sum = 0.0;
        for (const double v : x)
            sum += v * v;
        return std::sqrt (sum / static_cast<double> (std::max<size_t> (x.size(), 1)));
    };
    auto scaled = [&] (std::vector<double> x, double toRms) {
        const double g = toRms / std::max (rms (x), 1e-30);
        for (double& v : x)
            v *= g;
        return x;
    };
    auto add = [] (std::vector<double>& x, const std::vector<double>& y) {
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += y[i];
    };
    auto tone = [&] (std::initializer_list<double> freqs, double phase) {
        std::vector<double> x (n);
        int k = 0;
        for (const double f : freqs)
        {
            ++k;
            for (size_t i = 0; i < n; ++i)
                x[i] += std::sin (2.0 * M_PI * f * static_cast<double> (i) / rate + phase * k);
        }
        return x;
    };

    // A voice in words of 0.45 s with 0.2 s between them, the first word startSeconds in: a
    // glottal source about f0 (harmonics falling 6 dB an octave, up to 4 kHz) through three
    // formants that move from vowel to vowel, from vowel firstVowel on.
    auto voice = [&] (double f0, int firstVowel, double startSeconds) {
        static const double vowels[][3] = { { 700, 1220, 2600 }, { 300, 2300, 3000 }, { 500, 1800, 2500 }, { 350, 870, 2250 } };
        const auto word = static_cast<size_t> (0.45 * rate), cycle = static_cast<size_t> (0.65 * rate);
        const auto start = static_cast<size_t> (startSeconds * rate);
        std::vector<double> source (n);
        double phase = 0.0;
        for (size_t i = start; i < n; ++i)
        {
            const double t = static_cast<double> (i) / rate, pitch = f0 * (1.0 + 0.2 * std::sin (2.0 * M_PI * 0.6 * t));
            phase += 2.0 * M_PI * pitch / rate;
            const size_t at = (i - start) % cycle;
            if (at >= word)
                continue;
            const int harmonics = static_cast<int> (std::min (4000.0, 0.45 * rate) / pitch);
            double v = 0.0;
            for (int k = 1; k <= harmonics; ++k)
                v += std::sin (k * phase) / k;
            source[i] = v * std::sin (M_PI * static_cast<double> (at) / static_cast<double> (word));
        }
        std::vector<double> shaped (n);
        for (size_t from = start; from < n; from += cycle)
        {
            const double* f = vowels[(static_cast<size_t> (firstVowel) + (from - start) / cycle) % 4];
            for (int k = 0; k < 3; ++k)
            {
                Biquad formant = Biquad::make ('b', std::min (f[k], 0.45 * rate), 8.0, rate);
                for (size_t i = from; i < std::min (n, from + cycle); ++i)
                    shaped[i] += formant (source[i]) / (k + 1);
            }
        }
        return shaped;
    };

    Stereo s;
    switch (take)
    {
        case Take::White: s = { white(), white() }; break;
        case Take::Pink: s = { pink(), pink() }; break;
        case Take::Brown: s = { brown(), brown() }; break;
        case Take::Room:
        {
            s = { scaled (brown(), 1.0), scaled (brown(), 1.0) };
            std::vector<double> hum (n);
            for (size_t i = 0; i < n; ++i)
            {
                const double t = static_cast<double> (i) / rate;
                hum[i] = 0.2 * std::sin (2.0 * M_PI * 50.0 * t) + 0.07 * std::sin (2.0 * M_PI * 100.0 * t)
                    + 0.04 * std::sin (2.0 * M_PI * 150.0 * t);
            }
            add (s.l, hum);
            add (s.r, hum);
            break;
        }
        case Take::Voice:
        {
            const std::vector<double> words = voice (130.0, 0, 0.0);
            const double hiss = rms (words) * std::pow (10.0, -40.0 / 20.0);
            const auto late = static_cast<size_t> (0.012 * rate);
            s = { scaled (white(), hiss), scaled (white(), hiss) };
            for (size_t i = 0; i < n; ++i)
            {
                s.l[i] += words[i];
                s.r[i] += i >= late ? 0.7 * words[i - late] : 0.0;
            }
            break;
        }
        case Take::Crowd:
        {
            // Three voices apart in pitch and time, mixed apart on each side, over a pink bed
            // 20 dB under them.
            const std::vector<double> a = voice (120.0, 0, 0.0), b = voice (180.0, 1, 0.21), c = voice (230.0, 2, 0.43);
            std::vector<double> mix (n);
            for (size_t i = 0; i < n; ++i)
                mix[i] = a[i] + b[i] + c[i];
            const double bed = rms (mix) * std::pow (10.0, -20.0 / 20.0);
            s = { scaled (pink(), bed), scaled (pink(), bed) };
            for (size_t i = 0; i < n; ++i)
            {
                s.l[i] += 0.5 * a[i] + 0.4 * b[i] + 0.3 * c[i];
                s.r[i] += 0.3 * a[i] + 0.5 * b[i] + 0.4 * c[i];
            }
            break;
        }
        case Take::Sine:
        {
            const auto x = tone ({ 440.0 }, 0.0);
            s = { x, x };
            break;
        }
        case Take::Chord:
        {
            const auto x = tone ({ 261.6, 329.6, 392.0 }, 0.5);
            s = { x, x };
            break;
        }
        case Take::Pad:
        {
            auto x = tone ({ 220.0, 277.2, 329.6, 440.0 }, 1.0);
            for (size_t i = 0; i < n; ++i)
                x[i] *= 0.3 + 0.7 * (0.5 - 0.5 * std::cos (2.0 * M_PI * static_cast<double> (i) / rate / 3.0));
            const double air = rms (x) * 1e-3;
            s = { scaled (white(), air), scaled (white(), air) };
            add (s.l, x);
            add (s.r, x);
            break;
        }
        case Take::Pluck:
        {
            std::vector<double> x (n);
            const double notes[] = { 196.0, 247.0, 294.0, 392.0, 330.0, 262.0, 196.0, 220.0, 247.0 };
            for (size_t k = 0; k < std::size (notes); ++k)
            {
                const auto start = static_cast<size_t> (0.65 * static_cast<double> (k) * rate);
                for (size_t i = start; i < n; ++i)
                {
                    const double t = static_cast<double> (i - start) / rate;
                    for (int h = 1; h <= 4; ++h)
                        x[i] += std::sin (2.0 * M_PI * notes[k] * h * t) / h * std::exp (-t * 2.5);
                }
            }
            const double hiss = rms (x) * std::pow (10.0, -15.0 / 20.0);
            s = { scaled (white(), hiss), scaled (white(), hiss) };
            add (s.l, x);
            add (s.r, x);
            break;
        }
        case Take::Knock:
        {
            std::vector<double> bed = pink();
            filter (bed, { Biquad::make ('l', std::min (4000.0, 0.45 * rate), 0.707, rate) });
            bed = scaled (bed, 0.01);
            std::vector<double> event (n);
            for (const double at : { 1.0, 3.5 })
            {
                const auto start = static_cast<size_t> (at * rate);
                std::vector<double> knock (static_cast<size_t> (0.08 * rate));
                for (size_t i = 0; i < knock.size(); ++i)
                    knock[i] = gauss (rng) * std::exp (-static_cast<double> (i) / (0.01 * rate));
                filter (knock, { Biquad::make ('b', 300.0, 1.5, rate) });
                for (size_t i = 0; i < knock.size() && start + i < n; ++i)
                    event[start + i] += 8.0 * knock[i];
                for (size_t i = start; i < n; ++i)
                {
                    const double t = static_cast<double> (i - start) / rate;
                    for (const auto& [f, a, d] : { std::tuple { 523.0, 1.0, 0.8 }, { 1307.0, 0.5, 1.5 }, { 2093.0, 0.3, 2.5 } })
                        if (f < 0.45 * rate)
                            event[i] += a * std::sin (2.0 * M_PI * f * t) * std::exp (-t * d);
                }
            }
            s = { bed, bed };
            for (size_t i = 0; i < n; ++i)
            {
                s.l[i] += event[i];
                s.r[i] = 0.9 * s.r[i] + event[i];
            }
            break;
        }
        case Take::Low:
        case Take::High:
        {
            const bool low = take == Take::Low;
            auto band = [&] {
                std::vector<double> x = white();
                const double f1 = low ? 20.0 : 16000.0, f2 = low ? 40.0 : 20000.0;
                filter (x,
                        { Biquad::make ('h', f1, 0.707, rate),
                          Biquad::make ('h', f1, 0.707, rate),
                          Biquad::make ('l', f2, 0.707, rate),
                          Biquad::make ('l', f2, 0.707, rate) });
                return x;
            };
            s = { band(), band() };
            break;
        }
        case Take::Drone:
        case Take::Bass:
        case Take::Organ:
        {
            // Steady partials at 1/k with phases of their own: no band stands out of the
            // spectrum's run the way one tone does.
            std::uniform_real_distribution<double> turn (0.0, 2.0 * M_PI);
            std::vector<double> x (n);
            const std::vector<std::pair<double, int>> roots = take == Take::Drone
                ? std::vector<std::pair<double, int>> { { 65.4, 12 } }
                : take == Take::Bass ? std::vector<std::pair<double, int>> { { 41.2, 10 } }
                                     : std::vector<std::pair<double, int>> { { 87.3, 8 }, { 130.8, 8 } };
            for (const auto& [f0, partials] : roots)
                for (int k = 1; k <= partials; ++k)
                {
                    const double phase = turn (rng);
                    for (size_t i = 0; i < n; ++i)
                        x[i] += std::sin (2.0 * M_PI * f0 * k * static_cast<double> (i) / rate + phase) / k;
                }
            s = { x, x };
            break;
        }
        case Take::Talk:
        {
            // Sentences of four words 0.8 s apart, after 0.5 s of nothing; each word's formants
            // ring 30 ms and fade over 20 ms into exact zeros, so that every pause holds whole
            // 50-ms frames of digital silence.
            std::vector<double> x = voice (140.0, 1, 0.5);
            const auto start = static_cast<size_t> (0.5 * rate), word = static_cast<size_t> (0.45 * rate),
                       cycle = static_cast<size_t> (0.65 * rate), ring = static_cast<size_t> (0.03 * rate),
                       fade = static_cast<size_t> (0.02 * rate);
            for (size_t i = start; i < n; ++i)
            {
                const size_t at = (i - start) % cycle;
                double gain = 0.0;
                if ((i - start) / cycle % 5 == 4 || at >= word + ring + fade)
                    gain = 0.0;
                else if (at < word + ring)
                    gain = 1.0;
                else
                    gain = 0.5 + 0.5 * std::cos (M_PI * static_cast<double> (at - word - ring) / static_cast<double> (fade));
                x[i] *= gain;
            }
            s = { x, x };
            break;
        }
        case Take::Melody:
        {
            // Notes of 0.55 s (three partials, a 10-ms attack and release, decaying) with rests
            // of 0.3 s of exact zeros between them.
            const double notes[] = { 392, 440, 494, 523, 494, 440, 392, 330, 349, 392, 440, 392 };
            std::vector<double> x (n);
            const auto note = static_cast<size_t> (0.55 * rate), rest = static_cast<size_t> (0.3 * rate);
            size_t at = 0;
            for (const double f0 : notes)
            {
                const size_t m = std::min (note, n - std::min (n, at));
                for (size_t i = 0; i < m; ++i)
                {
                    const double t = static_cast<double> (i) / rate, length = static_cast<double> (note - 1) / rate;
                    const double edge = std::min (1.0, std::min (t, length - t) / 0.01);
                    double v = 0.0;
                    for (const auto& [h, a] : { std::pair { 1, 1.0 }, { 2, 0.3 }, { 3, 0.1 } })
                        v += a * std::sin (2.0 * M_PI * f0 * h * t);
                    x[at + i] = v * std::exp (-4.0 * t) * edge;
                }
                at += note + rest;
            }
            s = { x, x };
            break;
        }
        case Take::Rain:
        case Take::ClearRain:
        {
            // 40 drops a second, each a burst of noise of 4-30 ms decaying as it goes, an
            // octave either side of 3.5 kHz, over a pink bed whose low bands lie under them:
            // as the take sinks into its format's rounding, the bed goes first.
            std::uniform_real_distribution<double> uniform;
            std::vector<double> drops[2] = { std::vector<double> (n), std::vector<double> (n) };
            const auto count = static_cast<size_t> (40.0 * kTakeSeconds);
            for (size_t d = 0; d < 2 * count; ++d)
            {
                std::vector<double>& x = drops[d % 2];
                const auto at = static_cast<size_t> (uniform (rng) * static_cast<double> (n));
                const auto length = static_cast<size_t> ((0.004 + 0.026 * uniform (rng)) * rate);
                const double gain = 0.1 + 0.5 * uniform (rng);
                for (size_t i = 0; i < length && at + i < n; ++i)
                    x[at + i] += gain * gauss (rng) * std::exp (-5.0 * static_cast<double> (i) / static_cast<double> (length));
            }
            for (std::vector<double>& x : drops)
                filter (x,
                        { Biquad::make ('h', std::min (1500.0, 0.2 * rate), 0.7, rate),
                          Biquad::make ('l', std::min (8000.0, 0.45 * rate), 0.7, rate) });
            const double bed = take == Take::Rain ? 0.05 : 0.05 * std::pow (10.0, -32.0 / 20.0);
            s = { scaled (pink(), bed), scaled (pink(), bed) };
            add (s.l, drops[0]);
            add (s.r, drops[1]);
            break;
        }
    }
    double mean[2] = {}, peak = 0.0;
    for (size_t i = 0; i < n && ! hasDigitalPauses (take); ++i)
    {
        mean[0] += s.l[i] / static_cast<double> (n);
        mean[1] += s.r[i] / static_cast<double> (n);
    }
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] -= mean[0];
        s.r[i] -= mean[1];
        peak = std::max ({ peak, std::abs (s.l[i]), std::abs (s.r[i]) });
    }
    for (size_t i = 0; i < n; ++i)
    {
        s.l[i] /= peak;
        s.r[i] /= peak;
    }
    return s;
}

/** The takes, made once per take and rate for the whole sweep. */
class TakeCache
{
public:
    const Stereo& get (Take take, int rate)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto& slot = made[{ static_cast<int> (take), rate }];
        if (slot.l.empty())
            slot = makeTake (take, rate);
        return slot;
    }

private:
    std::mutex mutex;
    std::map<std::pair<int, int>, Stereo> made;
};

// ------------------------------------------------------------------ one run

/** What a file of nothing holds: digital silence (in a dithered storage, the dither alone),
    or TPDF dither of one 16-bit step stored as it is (a 16-bit file, or a lossy file encoded
    from one). */
enum class Nothing
{
    None,
    Silence,
    DitherAlone
};

struct Job
{
    Take take = Take::White;
    Variant variant = Variant::Plain;
    Storage storage = Storage::Int24;
    int rate = 48000;
    double levelDb = 0.0; // the plain take's sample peak
    Nothing nothing = Nothing::None;
};

struct Result
{
    Job job;
    bool listed = false;
    const char* stage = "load";
    int rc = 0;
    double loudness = vantelo::kSilenceLineLufs; // the louder channel, as the engine's target reads it
    double linked = vantelo::kSilenceLineLufs; // both channels together, as a meter of a stereo file reads it
    double held = 0.0, heldLoudness = 0.0;
    double truePeakDb = -300.0;
    long nonfinite = 0;
    double rmsDb = -300.0; // the plain copy's RMS before storage
    int storedPeakSteps = -1; // the largest stored value, in steps (-1 for float)
    bool storedNothing = false; // digital silence, or an 8- or 16-bit file never past one step
    double heardShare = 0.0; // the share of 50-ms frames kHeardOverNoiseDb over the storage's noise
    double heardQuarterDb = -300.0; // how far over that noise the loudest quarter of the frames reaches
};

std::string jobName (const Job& j)
{
    char s[160];
    if (j.nothing != Nothing::None)
        std::snprintf (s,
                       sizeof s,
                       "%s %s %gk",
                       j.nothing == Nothing::Silence ? "silence" : "16-bit dither alone",
                       storageName (j.storage),
                       j.rate / 1000.0);
    else
        std::snprintf (s,
                       sizeof s,
                       "%s%s %s %gk at %g dBFS",
                       takeName (j.take),
                       variantName (j.variant),
                       storageName (j.storage),
                       j.rate / 1000.0,
                       j.levelDb);
    return s;
}

/** The job's samples before storage, interleaved stereo: the take at its level with the
    variant added, or a file of nothing. Fills the result's RMS. */
std::vector<double> makeCopy (const Job& job, TakeCache& takes, Result& out)
{
    const auto n = static_cast<size_t> (kTakeSeconds * job.rate);
    std::vector<double> x (2 * n, 0.0);
    if (job.nothing == Nothing::DitherAlone)
    {
        std::mt19937 rng (3u);
        std::uniform_real_distribution<double> u (-0.5, 0.5);
        for (double& v : x)
            v = (u (rng) + u (rng)) * std::pow (2.0, -15);
    }
    if (job.nothing != Nothing::None)
        return x;
    const Stereo& take = takes.get (job.take, job.rate);
    const double gain = std::pow (10.0, job.levelDb / 20.0);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        x[2 * i] = take.l[i] * gain;
        x[2 * i + 1] = take.r[i] * gain;
        sum += x[2 * i] * x[2 * i] + x[2 * i + 1] * x[2 * i + 1];
    }
    out.rmsDb = 10.0 * std::log10 (std::max (sum / (2.0 * n), 1e-300));
    const double extra = std::pow (10.0, (job.levelDb + variantOverPeakDb (job.variant)) / 20.0),
                 atRms = std::pow (10.0, out.rmsDb / 20.0);
    const size_t at = n / 2;
    switch (job.variant)
    {
        case Variant::Plain: break;
        case Variant::Click:
            x[2 * at] += extra;
            x[2 * at + 1] += extra;
            break;
        case Variant::Click1ms:
        {
            const auto m = static_cast<size_t> (job.rate / 1000);
            for (size_t i = 0; i < m; ++i)
                for (int c = 0; c < 2; ++c)
                    x[2 * (at + i) + static_cast<size_t> (c)] += extra * (0.5 - 0.5 * std::cos (2.0 * M_PI * (i + 0.5) / m));
            break;
        }
        case Variant::Burst:
        {
            const auto m = static_cast<size_t> (job.rate / 20);
            std::mt19937 rng (5u);
            std::uniform_real_distribution<double> u (-1.0, 1.0);
            for (size_t i = 0; i < 2 * m; ++i)
                x[2 * at + i] += extra * u (rng);
            break;
        }
        case Variant::Dc:
            for (double& v : x)
                v += extra;
            break;
        case Variant::Lead:
        case Variant::Trail:
        {
            const std::vector<double> gap (2 * static_cast<size_t> (job.rate / 10), 0.0);
            x.insert (job.variant == Variant::Lead ? x.begin() : x.end(), gap.begin(), gap.end());
            break;
        }
        case Variant::DcStep:
            for (size_t i = at; i < n; ++i)
            {
                x[2 * i] += atRms;
                x[2 * i + 1] += atRms;
            }
            break;
        case Variant::DcDrift:
            for (size_t i = 0; i < n; ++i)
            {
                const double v = atRms * static_cast<double> (i) / static_cast<double> (n - 1);
                x[2 * i] += v;
                x[2 * i + 1] += v;
            }
            break;
    }
    return x;
}

/** R9's reading of the stored samples (full scale 1): the share of 50-ms frames, each frame's
    own mean taken away and both channels' power averaged, that stand kHeardOverNoiseDb or more
    over the storage's noise, and the level over it the loudest quarter of the frames reaches. */
void readHeardFrames (const std::vector<double>& stored, const Job& job, Result& out)
{
    const auto m = static_cast<size_t> (kFrameSeconds * job.rate);
    const size_t frames = stored.size() / 2 / m;
    if (frames == 0)
        return;
    std::vector<double> over;
    for (size_t k = 0; k < frames; ++k)
    {
        double power = 0.0;
        for (size_t c = 0; c < 2; ++c)
        {
            double mean = 0.0, sum = 0.0;
            for (size_t i = k * m; i < (k + 1) * m; ++i)
                mean += stored[2 * i + c] / static_cast<double> (m);
            for (size_t i = k * m; i < (k + 1) * m; ++i)
                sum += (stored[2 * i + c] - mean) * (stored[2 * i + c] - mean);
            power += sum / static_cast<double> (2 * m);
        }
        over.push_back (10.0 * std::log10 (std::max (power, 1e-30)) - noiseDb (job.storage));
    }
    out.heardShare = static_cast<double> (std::count_if (over.begin(), over.end(), [] (double o) { return o >= kHeardOverNoiseDb; }))
        / static_cast<double> (frames);
    std::sort (over.begin(), over.end(), std::greater<>());
    out.heardQuarterDb = over[(frames + 3) / 4 - 1];
}

/** Writes the job's input file to path (its extension chosen by the caller); fills the
    result's figures of the file. */
void writeInput (const Job& job, TakeCache& takes, const std::string& path, Result& out)
{
    const std::vector<double> x = makeCopy (job, takes, out);
    if (job.storage == Storage::Float)
    {
        std::vector<float> f (x.size());
        bool any = false;
        for (size_t i = 0; i < x.size(); ++i)
        {
            f[i] = static_cast<float> (x[i]);
            any = any || f[i] != 0.0f;
        }
        out.storedNothing = ! any;
        fixtures::writeWavFloat (path, job.rate, 2, f);
        return;
    }
    const int bits = storageBits (job.storage);
    const double full = std::pow (2.0, bits - 1);
    std::mt19937 rng (3u);
    std::uniform_real_distribution<double> u (-0.5, 0.5);
    std::vector<int32_t> steps (x.size());
    std::vector<double> stored (x.size());
    int peak = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        double y = x[i] * full;
        if (isDithered (job.storage))
            y += u (rng) + u (rng);
        steps[i] = static_cast<int32_t> (std::clamp (std::nearbyint (y), -full, full - 1.0));
        stored[i] = steps[i] / full;
        peak = std::max (peak, std::abs (steps[i]));
    }
    out.storedPeakSteps = peak;
    out.storedNothing = peak == 0 || (bits <= 16 && peak <= kNothingSteps);
    if (bits <= 16)
        readHeardFrames (stored, job, out);
    if (isLossy (job.storage))
    {
        const std::vector<int16_t> source (steps.begin(), steps.end());
        const bool written = fixtures::writeEncoded16 (
            path, job.storage == Storage::Ogg ? fixtures::Format::Ogg : fixtures::Format::Mp3, job.rate, 2, source);
        ASSERT_TRUE (written) << "libsndfile could not write " << path;
        return;
    }
    fixtures::writeWavSteps (path, job.rate, 2, bits, steps);
}

Result runOne (VanteloEngine* engine, const Job& job, TakeCache& takes, const std::string& folder)
{
    Result r;
    r.job = job;
    const std::string path = folder + "/take."
        + (job.storage == Storage::Ogg       ? "ogg"
               : job.storage == Storage::Mp3 ? "mp3"
                                             : "wav");
    writeInput (job, takes, path, r);
    r.rc = vantelo_load_audio (engine, path.c_str());
    // A file the test wrote that the engine cannot read at all is the test's fault or the
    // decoder's, not a verdict of the law.
    EXPECT_TRUE (r.rc != VANTELO_LOAD_NO_FILE && r.rc != VANTELO_LOAD_UNREADABLE)
        << jobName (job) << ": the engine could not read the file (rc " << r.rc << ")";
    if (r.rc == VANTELO_OK)
    {
        r.stage = "generate";
        r.rc = vantelo_generate (engine,
                                 kStyle,
                                 kPreset,
                                 kChaos,
                                 kBrightness,
                                 kIntensity,
                                 kResultMinutes,
                                 vantelo_encode_seed (kChaos, kBrightness, kIntensity, kGeneratorSeed),
                                 nullptr,
                                 nullptr);
    }
    if (r.rc != VANTELO_OK)
        return r;
    r.listed = true;
    r.stage = "listed";
    float heldLoudness = 0.0f;
    r.held = vantelo_get_output_held_under_target (engine, &heldLoudness);
    r.heldLoudness = heldLoudness;
    const int channels = vantelo_get_output_num_channels (engine);
    const auto samples = static_cast<int> (vantelo_get_output_num_samples (engine));
    const int rate = vantelo_get_sample_rate (engine);
    std::vector<const float*> data;
    std::vector<std::vector<float>> copies; // finite samples, for the true peak's filter
    for (int c = 0; c < channels; ++c)
    {
        data.push_back (vantelo_get_output_channel_data (engine, c));
        copies.emplace_back (data.back(), data.back() + samples);
        for (float& v : copies.back())
            if (! std::isfinite (v))
            {
                ++r.nonfinite;
                v = 0.0f;
            }
        r.loudness = std::max (r.loudness, static_cast<double> (vantelo::measureChannelLoudness (data.back(), samples, rate)));
    }
    const vantelo::StereoSignal both { copies.front().data(), copies.back().data(), samples, rate };
    r.truePeakDb = 20.0 * std::log10 (std::max (static_cast<double> (vantelo::reconstructedTruePeak (both)), 1e-15));
    r.linked = vantelo::measureLinkedLoudness (data.data(), channels, samples, rate);
    vantelo_clear_output_buffer (engine);
    return r;
}

/** Runs every job on `threads` engines at once; results in the jobs' order. */
std::vector<Result> runAll (const std::vector<Job>& jobs, TakeCache& takes, int threads)
{
    std::vector<Result> results (jobs.size());
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back ([&, t] {
            ScopedEngine engine;
            const std::string folder = fixtures::freshFolder ("level_law_sweep_" + std::to_string (t));
            vantelo_set_temp_directory (engine, folder.c_str());
            for (size_t k = next++; k < jobs.size(); k = next++)
                results[k] = runOne (engine, jobs[k], takes, folder);
        });
    for (auto& t : pool)
        t.join();
    return results;
}

// ------------------------------------------------------------------ the rules

struct Violations
{
    std::map<std::string, std::vector<std::string>> byRule;
    void add (const char* rule, const std::string& line) { byRule[rule].push_back (line); }
};

std::string fmt (const char* format, ...) __attribute__ ((format (printf, 1, 2)));
std::string fmt (const char* format, ...)
{
    char s[512];
    va_list args;
    va_start (args, format);
    std::vsnprintf (s, sizeof s, format, args);
    va_end (args);
    return s;
}

std::string seriesName (const Job& j)
{
    return fmt ("%s%s %s %gk", takeName (j.take), variantName (j.variant), storageName (j.storage), j.rate / 1000.0);
}

std::string figure (const Result& r)
{
    return r.listed ? fmt ("%.1f LUFS", r.loudness) : fmt ("refused at %s (rc %d)", r.stage, r.rc);
}

Violations check (const std::vector<Result>& results)
{
    Violations v;
    // Series: copies of one plain take in one storage and rate, loudest first.
    std::map<std::tuple<int, int, int>, std::vector<const Result*>> series;
    std::map<std::tuple<int, int, int, int, double>, const Result*> byJob;
    for (const Result& r : results)
    {
        const Job& j = r.job;
        if (j.nothing != Nothing::None)
            continue;
        byJob[{ static_cast<int> (j.take), static_cast<int> (j.variant), static_cast<int> (j.storage), j.rate, j.levelDb }] = &r;
        if (j.variant == Variant::Plain)
            series[{ static_cast<int> (j.take), static_cast<int> (j.storage), j.rate }].push_back (&r);
    }
    for (auto& [key, rs] : series)
    {
        std::sort (rs.begin(), rs.end(), [] (const Result* a, const Result* b) { return a->job.levelDb > b->job.levelDb; });
        const std::string name = seriesName (rs.front()->job);
        std::vector<const Result*> shown;
        const Result* firstRefused = nullptr;
        for (const Result* r : rs)
        {
            // A chain that loses a sound the recording holds (the result comes out silent) is
            // no refusal of the recording: a take of nothing but 16-20 kHz may meet a low-pass
            // at one level and not at the next.
            if (! r->listed)
            {
                if (r->rc != VANTELO_GENERATE_SILENT)
                    firstRefused = firstRefused ? firstRefused : r;
                continue;
            }
            if (firstRefused && r->loudness > kNearSilenceLineLufs)
                v.add ("R3 refusals contiguous",
                       fmt ("%s: %g dBFS listed at %.1f LUFS under a refused %g dBFS (rc %d)",
                            name.c_str(),
                            r->job.levelDb,
                            r->loudness,
                            firstRefused->job.levelDb,
                            firstRefused->rc));
            if (! shown.empty())
            {
                const Result* quietest = *std::min_element (
                    shown.begin(), shown.end(), [] (const Result* a, const Result* b) { return a->loudness < b->loudness; });
                const double overStepDb = r->job.storage == Storage::Float ? 1000.0 : r->rmsDb - stepDb (r->job.storage);
                const bool nearRounding = overStepDb < kNearRoundingDb;
                const double mostRise = nearRounding ? kMostRiseNearRoundingLu
                    : quietest->held > 0.0           ? kMostRiseBeyondReachLu
                                                     : kMostRiseLu;
                if (r->loudness > quietest->loudness + mostRise)
                    v.add ("R1 monotone",
                           fmt ("%s: %g dBFS gives %.1f LUFS, %.1f LU louder than %g dBFS (%.1f LUFS; RMS %.0f dB over a step)",
                                name.c_str(),
                                r->job.levelDb,
                                r->loudness,
                                r->loudness - quietest->loudness,
                                quietest->job.levelDb,
                                quietest->loudness,
                                overStepDb));
                const Result* above = shown.back();
                const double fall = (above->loudness - r->loudness) / (above->job.levelDb - r->job.levelDb);
                // Beside the figures, how far the quieter copy stands over its format's step.
                const std::string overStep = r->job.storage == Storage::Float
                    ? std::string()
                    : fmt (" (RMS %.0f dB over a step)", r->rmsDb - stepDb (r->job.storage));
                const double steepest = overStepDb < kInRoundingDb ? kSteepestFallInRoundingLuPerDb
                    : nearRounding                                 ? kSteepestFallNearRoundingLuPerDb
                                                                   : kSteepestFallLuPerDb;
                if (fall > steepest)
                    v.add ("R2 no cliff",
                           fmt ("%s: %g -> %g dBFS gives %.1f -> %.1f LUFS, %.2f LU quieter per dB%s",
                                name.c_str(),
                                above->job.levelDb,
                                r->job.levelDb,
                                above->loudness,
                                r->loudness,
                                fall,
                                overStep.c_str()));
            }
            shown.push_back (r);
        }
    }
    // R4: a variant against its plain take.
    for (const Result& r : results)
    {
        const Job& j = r.job;
        if (j.nothing != Nothing::None || j.variant == Variant::Plain)
            continue;
        const auto it = byJob.find ({ static_cast<int> (j.take), 0, static_cast<int> (j.storage), j.rate, j.levelDb });
        if (it == byJob.end() || ! it->second->listed)
            continue;
        const Result& plain = *it->second;
        if (! r.listed)
            v.add (
                "R4 no click decides",
                fmt ("%s: refused (rc %d) while the plain take is listed at %.1f LUFS", jobName (j).c_str(), r.rc, plain.loudness));
        else if (std::abs (r.loudness - plain.loudness)
                 > (j.variant == Variant::Burst ? kMostBurstInPauseMoveLu : kMostVariantMoveLu))
            v.add ("R4 no click decides",
                   fmt ("%s: %.1f LUFS against %.1f for the plain take (%+.1f LU)",
                        jobName (j).c_str(),
                        r.loudness,
                        plain.loudness,
                        r.loudness - plain.loudness));
    }
    // R5: across rates (one storage), and across storages (one rate) where the take stands
    // well over each storage's step. Files of nothing are left to R6.
    std::map<std::tuple<int, int, int, double>, std::vector<const Result*>> groups;
    for (const Result& r : results)
    {
        const Job& j = r.job;
        if (j.nothing != Nothing::None || j.variant != Variant::Plain || r.storedNothing)
            continue;
        groups[{ 0, static_cast<int> (j.take), static_cast<int> (j.storage), j.levelDb }].push_back (&r);
        if (r.rmsDb - stepDb (j.storage) >= kLeastRmsOverStepDb)
            groups[{ 1, static_cast<int> (j.take), j.rate, j.levelDb }].push_back (&r);
    }
    for (const auto& [key, rs] : groups)
    {
        if (rs.size() < 2)
            continue;
        double lo = 1e9, hi = -1e9;
        int shown = 0;
        bool nearRounding = false, allHeld = true;
        std::string figures;
        for (const Result* r : rs)
        {
            nearRounding = nearRounding
                || (r->job.storage != Storage::Float && r->rmsDb - stepDb (r->job.storage) < kNearRoundingDb);
            allHeld = allHeld && r->held > 0.0;
            if (r->listed)
            {
                lo = std::min (lo, r->loudness);
                hi = std::max (hi, r->loudness);
                ++shown;
            }
            const bool byRate = std::get<0> (key) == 0;
            figures += fmt ("%s%s %s",
                            figures.empty() ? "" : ", ",
                            byRate ? fmt ("%gk", r->job.rate / 1000.0).c_str() : storageName (r->job.storage),
                            figure (*r).c_str());
        }
        if (shown == 0
            || (shown == static_cast<int> (rs.size())
                && hi - lo <= (nearRounding  ? kMostRateSpreadNearRoundingLu
                                   : allHeld ? kMostRateSpreadBeyondReachLu
                                             : kMostRateOrStorageSpreadLu)))
            continue;
        const Job& j = rs.front()->job;
        const bool byRate = std::get<0> (key) == 0;
        v.add ("R5 rate and storage",
               fmt ("%s %s at %g dBFS across %s: %s (%s)",
                    takeName (j.take),
                    byRate ? storageName (j.storage) : fmt ("%gk", j.rate / 1000.0).c_str(),
                    j.levelDb,
                    byRate ? "rates" : "storages",
                    figures.c_str(),
                    shown < static_cast<int> (rs.size()) ? fmt ("listed in %d of %zu", shown, rs.size()).c_str()
                                                         : fmt ("%.1f LU apart", hi - lo).c_str()));
    }
    // R10: a tone alone in a 24-bit or float file, well over its step, against its series'
    // loudest copy and the target.
    for (const auto& [key, rs] : series)
    {
        const Job& j = rs.front()->job;
        if (! isTonal (j.take) || (j.storage != Storage::Int24 && j.storage != Storage::Float))
            continue;
        const Result& top = *rs.front();
        for (const Result* r : rs)
        {
            const double over = r->rmsDb - stepDb (j.storage);
            if (over < kLeastRmsOverStepDb)
                continue;
            const std::string heldWell = j.storage == Storage::Float ? std::string() : fmt (" (%.0f dB over the step)", over);
            if (! r->listed)
                v.add (
                    "R10 a tone reaches the target",
                    fmt ("%s: refused (rc %d), its RMS %.1f dBFS%s", jobName (r->job).c_str(), r->rc, r->rmsDb, heldWell.c_str()));
            else if (top.listed && r->loudness < top.loudness - kMostToneUnderLoudestLu)
                v.add ("R10 a tone reaches the target",
                       fmt ("%s: %.1f LUFS, %.1f LU under %.1f LUFS at %g dBFS%s",
                            jobName (r->job).c_str(),
                            r->loudness,
                            top.loudness - r->loudness,
                            top.loudness,
                            top.job.levelDb,
                            heldWell.c_str()));
            else if (r->loudness < kTargetLufs - kMostToneShortOfTargetLu)
                v.add ("R10 a tone reaches the target",
                       fmt ("%s: %.1f LUFS, %.1f LU short of the target%s",
                            jobName (r->job).c_str(),
                            r->loudness,
                            kTargetLufs - r->loudness,
                            heldWell.c_str()));
        }
    }
    for (const Result& r : results)
    {
        const std::string where = jobName (r.job);
        if (r.storedNothing && r.listed) // R6
            v.add (
                "R6 nothing refused",
                fmt ("%s: %s listed at %.1f LUFS (held %.1f dB)",
                     where.c_str(),
                     r.storedPeakSteps > 0
                         ? fmt ("dither or rounding alone (%s, peak %d step)", storageName (r.job.storage), r.storedPeakSteps).c_str()
                         : "digital silence",
                     r.loudness,
                     r.held));
        const bool heardStorage = storageBits (r.job.storage) == 8 || storageBits (r.job.storage) == 16;
        if (heardStorage && ! r.listed && r.heardShare >= kLeastHeardShare) // R9
            v.add ("R9 a heard take is never refused",
                   fmt ("%s: refused (rc %d at %s) though %.0f%% of its 50-ms frames stand %.0f dB or more over its "
                        "noise (%.1f dBFS), a quarter %.1f dB or more",
                        where.c_str(),
                        r.rc,
                        r.stage,
                        100.0 * r.heardShare,
                        kHeardOverNoiseDb,
                        noiseDb (r.job.storage),
                        r.heardQuarterDb));
        if (! r.listed)
            continue;
        if (r.loudness <= vantelo::kSilenceLineLufs) // R7
            v.add ("R7 said and kept said",
                   fmt ("%s: listed under the silence line (%.1f LUFS, held %.1f dB)", where.c_str(), r.loudness, r.held));
        else if (r.loudness < kTargetLufs - kLeastHoldSaidLu && r.held < kLeastHoldSaidLu)
            v.add ("R7 said and kept said",
                   fmt ("%s: %.1f LUFS, %.1f LU under the target, with a hold of %.1f dB",
                        where.c_str(),
                        r.loudness,
                        kTargetLufs - r.loudness,
                        r.held));
        else if (r.held > 0.0 && std::abs (r.heldLoudness - r.linked) > kHoldFigureSlackLu)
            v.add ("R7 said and kept said",
                   fmt ("%s: the hold says %.1f LUFS, the result reads %.1f LUFS", where.c_str(), r.heldLoudness, r.linked));
        if (r.nonfinite > 0 || r.truePeakDb > kCeilingDbtp + kCeilingSlackDb) // R8
            v.add ("R8 ceiling",
                   fmt ("%s: true peak %.2f dBTP, %ld NaN or infinite samples", where.c_str(), r.truePeakDb, r.nonfinite));
    }
    return v;
}

// ------------------------------------------------------------------ the grids

struct Grid
{
    std::vector<Job> jobs;
    std::set<std::tuple<Take, Variant, Storage, int, double, Nothing>> planned;
    void add (const Job& job)
    {
        if (planned.insert ({ job.take, job.variant, job.storage, job.rate, job.levelDb, job.nothing }).second)
            jobs.push_back (job);
    }
    void series (Take t, Storage s, int rate, const std::vector<double>& levels)
    {
        for (const double l : levels)
            add ({ t, Variant::Plain, s, rate, l, Nothing::None });
    }
    /** Each variant beside its plain take, at 48 kHz. */
    template <size_t N>
    void variants (Take t, Storage s, const std::vector<double>& levels, const Variant (&which)[N])
    {
        for (const double l : levels)
        {
            add ({ t, Variant::Plain, s, 48000, l, Nothing::None });
            for (const Variant v : which)
                add ({ t, v, s, 48000, l, Nothing::None });
        }
    }
    void nothing (int rate)
    {
        for (const Storage s : kAllStorages)
            add ({ Take::White, Variant::Plain, s, rate, 0.0, Nothing::Silence });
        for (const Storage s : { Storage::Int16, Storage::Ogg, Storage::Mp3 })
            add ({ Take::White, Variant::Plain, s, rate, 0.0, Nothing::DitherAlone });
    }
};

std::vector<double> levelsEvery (double step, double from = -40.0, double to = -120.0)
{
    std::vector<double> l;
    for (double v = from; v >= to - 1e-9; v -= step)
        l.push_back (v);
    return l;
}

/** The sparse grid the test suite runs: every take in 24-bit at 48 kHz every 10 dB from
    -40 dBFS and under, each take's levels set off from the others' by 3 dB more (so that the
    takes together meet every dB from -40 to -129), the tones and the knock every 5 dB; a noise
    and a voice in the other storages, a chord in float, a noise, a voice and a crowd at the
    other rates; the drones in 24-bit and float every 8 dB; the takes with pauses of digital
    silence in 16-bit every 3 dB from -40 and as Ogg Vorbis and MP3 every 6 dB; those two and a
    drone in 8 bits every 3 dB from -1 to -31 (the drone to -46), dithered and not; clicks, bursts and DC offsets on
    a floor, a room and the voice near -60, -80 and -100; blocks of silence and offsets that
    switch on or drift on the room, the talk, the melody and a drone at -60 and -90 in 24 and 16
    bits; files of nothing in every storage at every rate. */
Grid sparseGrid()
{
    Grid g;
    // The tones and the knock every 5 dB: their verdicts turned on their peaks.
    auto levelsOf = [] (Take t) {
        const bool fine = t == Take::Sine || t == Take::Chord || t == Take::Pad || t == Take::Knock;
        return levelsEvery (fine ? 5.0 : 10.0, -40.0 - (3 * static_cast<int> (t)) % 10, -129.0);
    };
    for (const Take t : kAllTakes)
        if (! hasDigitalPauses (t) && t != Take::Drone && t != Take::Bass && t != Take::Organ)
            g.series (t, Storage::Int24, 48000, levelsOf (t));
    for (const Take t : { Take::Pink, Take::Voice })
        for (const Storage s : { Storage::Float, Storage::Int16, Storage::Int16Dithered })
            g.series (t, s, 48000, levelsOf (t));
    g.series (Take::Chord, Storage::Float, 48000, levelsOf (Take::Chord));
    for (const Take t : { Take::Pink, Take::Voice, Take::Crowd })
        for (const int rate : { 22050, 8000 })
            g.series (t, Storage::Int24, rate, levelsOf (t));
    for (const Take t : { Take::Drone, Take::Bass, Take::Organ })
        for (const Storage s : { Storage::Int24, Storage::Float })
            g.series (t, s, 48000, levelsEvery (8.0, -40.0 - static_cast<int> (t) % 4 * 2, -120.0));
    for (const Take t : { Take::Talk, Take::Melody })
    {
        g.series (t, Storage::Int16, 48000, levelsEvery (3.0, -40.0, -80.0));
        for (const Storage s : { Storage::Ogg, Storage::Mp3 })
            g.series (t, s, 48000, levelsEvery (6.0, -40.0, -100.0));
    }
    // The drone on down to where its 8-bit copy is rounding alone (under one step at -43).
    for (const Take t : { Take::Talk, Take::Melody, Take::Drone })
        for (const Storage s : { Storage::Int8, Storage::Int8Dithered })
            g.series (t, s, 48000, levelsEvery (3.0, -1.0, t == Take::Drone ? -46.0 : -31.0));
    for (const Take t : { Take::White, Take::Room, Take::Voice })
    {
        const auto levels = levelsOf (t);
        g.variants (t, Storage::Int24, { levels[2], levels[4], levels[6] }, kClickVariants);
    }
    for (const Take t : { Take::Room, Take::Talk, Take::Melody, Take::Drone })
        for (const Storage s : { Storage::Int24, Storage::Int16 })
            g.variants (t, s, { -60.0, -90.0 }, kShiftVariants);
    for (const int rate : kAllRates)
        g.nothing (rate);
    return g;
}

/** The long form: every take, storage and rate at every dB (8 bits from -1 to -48 dBFS, the
    lossy files at 48 kHz), the variants every 10 dB. */
Grid fullGrid()
{
    Grid g;
    const auto levels = levelsEvery (1.0);
    for (const int rate : kAllRates)
    {
        for (const Take t : kAllTakes)
        {
            if (t == Take::High && rate != 48000)
                continue;
            for (const Storage s : { Storage::Float, Storage::Int24, Storage::Int16, Storage::Int16Dithered })
                g.series (t, s, rate, levels);
        }
        g.nothing (rate);
    }
    for (const Take t : kAllTakes)
    {
        for (const Storage s : { Storage::Int8, Storage::Int8Dithered })
            g.series (t, s, 48000, levelsEvery (1.0, -1.0, -48.0));
        for (const Storage s : { Storage::Ogg, Storage::Mp3 })
            g.series (t, s, 48000, levels);
        for (const Storage s : { Storage::Int24, Storage::Int16Dithered })
            g.variants (t, s, levelsEvery (10.0, -50.0, -110.0), kClickVariants);
        for (const Storage s : { Storage::Int24, Storage::Int16 })
            g.variants (t, s, levelsEvery (10.0, -50.0, -110.0), kShiftVariants);
    }
    return g;
}

/** A step over which a series falls faster than this (LU per dB) is looked into: faster
    than a floor's 1 LU per dB, so that a law that keeps a floor so is not halved all along
    it, and slow enough to find a cliff the step's two ends average out. */
constexpr double kLookIntoFallLuPerDb = 1.25;

/** Where a series changes verdict, rises by more than kMostRiseLu or falls faster than
    kLookIntoFallLuPerDb over a step, the copy halfway between the two neighbours, down to
    steps of finest dB. */
std::vector<Job> edges (const std::vector<Result>& results, double finest)
{
    std::map<std::tuple<int, int, int>, std::vector<const Result*>> series;
    for (const Result& r : results)
        if (r.job.nothing == Nothing::None && r.job.variant == Variant::Plain)
            series[{ static_cast<int> (r.job.take), static_cast<int> (r.job.storage), r.job.rate }].push_back (&r);
    std::vector<Job> more;
    for (auto& [key, rs] : series)
    {
        std::sort (rs.begin(), rs.end(), [] (const Result* a, const Result* b) { return a->job.levelDb > b->job.levelDb; });
        for (size_t k = 1; k < rs.size(); ++k)
        {
            const Result &a = *rs[k - 1], &b = *rs[k];
            const double gap = a.job.levelDb - b.job.levelDb;
            const bool edge = a.listed != b.listed
                || (a.listed && b.listed
                    && (b.loudness - a.loudness > kMostRiseLu || a.loudness - b.loudness > kLookIntoFallLuPerDb * gap));
            if (edge && gap > finest + 1e-9)
            {
                Job mid = a.job;
                mid.levelDb = a.job.levelDb - std::max (finest, std::round (gap / 2.0 / finest) * finest);
                more.push_back (mid);
            }
        }
    }
    return more;
}

// Under a sanitizer a generation costs several times its time, and what the run is for there
// is the engine's memory and arithmetic on every kind of input, not the law's figures: the
// test suite's grid is thinned to every third copy, without halvings.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

int threadsToUse()
{
    if (const char* t = std::getenv ("VANTELO_LEVEL_SWEEP_THREADS"))
        return std::max (1, std::atoi (t));
    return static_cast<int> (std::clamp (std::thread::hardware_concurrency() / 2u, 1u, 4u));
}

TEST (LevelLawSweep, EveryKindOfTakeFollowsOneContinuousLawAtEveryLevelStorageAndRate)
{
    const char* mode = std::getenv ("VANTELO_LEVEL_SWEEP");
    const bool full = mode != nullptr && std::strcmp (mode, "full") == 0;
    Grid grid = full ? fullGrid() : sparseGrid();
    if (kUnderSanitizer && ! full)
    {
        std::vector<Job> thinned;
        for (size_t k = 0; k < grid.jobs.size(); k += 3)
            thinned.push_back (grid.jobs[k]);
        grid.jobs = thinned;
    }
    TakeCache takes;
    const int threads = threadsToUse();
    const auto start = std::chrono::steady_clock::now();
    std::vector<Result> results = runAll (grid.jobs, takes, threads);
    // Then the copies between neighbours where a series turns: to 0.5 dB in the long form,
    // two halvings in the test suite's.
    const double finest = full ? 0.5 : 2.0;
    for (int pass = 0; pass < (full ? 4 : kUnderSanitizer ? 0 : 2); ++pass)
    {
        const std::vector<Job> more = edges (results, finest);
        if (more.empty())
            break;
        const std::vector<Result> added = runAll (more, takes, threads);
        results.insert (results.end(), added.begin(), added.end());
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const Violations v = check (results);
    const auto listed = std::count_if (results.begin(), results.end(), [] (const Result& r) { return r.listed; });
    std::string counts;
    for (const auto& [rule, lines] : v.byRule)
        counts += fmt ("%s%s %zu", counts.empty() ? "" : ", ", rule.substr (0, rule.find (' ')).c_str(), lines.size());
    std::printf ("[LevelLawSweep] %s: %zu runs (%ld listed, %ld refused) on %d engines in %.0f s; violations: %s\n",
                 full ? "full" : "sparse",
                 results.size(),
                 static_cast<long> (listed),
                 static_cast<long> (results.size()) - listed,
                 threads,
                 seconds,
                 counts.empty() ? "none" : counts.c_str());
    for (const auto& [rule, lines] : v.byRule)
    {
        std::string text;
        for (const auto& line : lines)
            text += "  " + line + "\n";
        ADD_FAILURE() << rule << ": " << lines.size() << " violations\n" << text;
    }
}

TEST (LevelLawSweep, ARainClearOfItsFloorIsAsLoudAsItsLouderCopyWhereItsTakeLiesUnderTheSilenceLine)
{
    // Drops standing some 28 dB over their bed: a sound, not a floor, as loud as its louder
    // copy at every level. Its chains leave it far under the working level, and its take
    // lies under the meter's line for silence from about -77 dBFS peak. Read there as that
    // line, its mastering's raise fell to the bound kept for a floor: 3-9 dB under the
    // louder copy's, and as the bed sank into the rounding a quieter copy came out louder.
    const double levels[] = { -40.0, -72.0, -77.0, -80.0, -84.0, -88.0 };
    std::vector<Job> jobs;
    for (const double level : levels)
        jobs.push_back ({ Take::ClearRain, Variant::Plain, Storage::Int24, 48000, level });
    TakeCache takes;
    const std::vector<Result> results = runAll (jobs, takes, threadsToUse());
    ASSERT_TRUE (results.front().listed);
    for (const Result& r : results)
    {
        const std::string what = fmt ("%g dBFS: %s", r.job.levelDb, figure (r).c_str());
        ASSERT_TRUE (r.listed) << what;
        EXPECT_NEAR (r.loudness, results.front().loudness, kLeastHoldSaidLu) << what;
        EXPECT_LT (r.held, kLeastHoldSaidLu) << what;
    }
}
} // namespace level_law_sweep

/*
 * Gives modules their sample memory, their parameter values and their slow control curves. A
 * buffer is mapped by MmapVector, filled through its data pointer and handed over as a
 * ModuleResult, with exactly one of the two owning the mapping at a time. ParamReader looks up a
 * declared range and passes it to getParamValue, which returns the stored value or draws one and
 * stores it. Those draws advance the run's generator, so their order matters, while generateLFO
 * seeds a generator of its own and leaves the run's alone.
 */
#include "core/module_base.h"
#include "vantelo/saturate.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace vantelo
{
uint64_t pageRoundUp (uint64_t bytes) noexcept
{
    const auto page = static_cast<uint64_t> (sysconf (_SC_PAGESIZE));
    // Division works for whatever page size the system reports: with 4096-byte pages, 5000 becomes
    // 8192, 8192 stays and 0 stays 0.
    return (bytes + page - 1) / page * page;
}

void ModuleResult::release() noexcept
{
    if (data != nullptr)
        munmap (data, mappedBytes);
    // Cleared so that a second call unmaps nothing; sampleRate is kept.
    data = nullptr;
    numSamples = 0;
    mappedBytes = 0;
}

MmapVector::~MmapVector()
{
    reset();
}

MmapVector::MmapVector (MmapVector&& other) noexcept
    : data (std::exchange (other.data, nullptr)),
      size (std::exchange (other.size, 0)),
      mappedBytes (std::exchange (other.mappedBytes, 0))
{}

MmapVector& MmapVector::operator= (MmapVector&& other) noexcept
{
    // Without this test a self-move would unmap the samples and end up empty.
    if (this != &other)
    {
        reset();
        data = std::exchange (other.data, nullptr);
        size = std::exchange (other.size, 0);
        mappedBytes = std::exchange (other.mappedBytes, 0);
    }
    return *this;
}

void MmapVector::reset() noexcept
{
    if (data != nullptr)
        munmap (data, mappedBytes);
    data = nullptr;
    size = 0;
    mappedBytes = 0;
}

void MmapVector::allocate (int n)
{
    reset();
    const uint64_t count = n > 0 ? static_cast<uint64_t> (n) : 0u;
    // A count of zero still maps one page, so null data always means a failed mapping and never an
    // empty vector.
    mappedBytes = pageRoundUp (std::max<uint64_t> (count, 1u) * sizeof (float));
    // From one huge page on, the last one whole too: no part falls back to small pages.
    if (mappedBytes >= kHugePageBytes)
        mappedBytes = (mappedBytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    void* p = mapOnHugePageBoundary (mappedBytes);
    if (p == nullptr)
    {
        // reset() has already left data null and size 0, so the vector is now consistently empty.
        mappedBytes = 0;
        return;
    }
    data = static_cast<float*> (p);
    size = static_cast<int> (count);
}

ModuleResult MmapVector::release (int numSamples, int sampleRate) noexcept
{
    if (data == nullptr)
        return ModuleResult::empty (sampleRate);
    // The result may report fewer samples than were mapped, but it carries the full mappedBytes,
    // so its release still unmaps everything.
    ModuleResult r { data, std::clamp (numSamples, 0, size), mappedBytes, sampleRate };
    data = nullptr;
    size = 0;
    mappedBytes = 0;
    return r;
}

float getParamValue (const std::string& name, ModuleParams& params, float min, float max, Rng& rng)
{
    // A stored value is returned as it is, without limiting it to min..max, and consumes no draws;
    // setting a parameter therefore shifts what later unset ones receive.
    if (auto it = params.values.find (name); it != params.values.end() && it->second != kUnsetParam)
        return it->second;

    // A larger shape gathers values round the middle of the range; 0.5 pushes them towards both
    // ends.
    const float a = params.chaos <= 29 ? 5.0f : (params.chaos <= 69 ? 2.0f : 0.5f);
    // Two Gamma draws, in this order, each with its own normal source.
    const float x = gammaDraw (rng, a);
    const float y = gammaDraw (rng, a);
    // Two zero draws would give 0 / 0, so they count as the midpoint. With x = 3 and y = 1, t is
    // 0.75, and a range of 200 to 1000 yields 800.
    const float t = (x + y) == 0.0f ? 0.5f : x / (x + y);
    const float value = (min == max) ? min : min + (max - min) * t;
    params.values[name] = value;
    return value;
}

float ParamReader::operator() (std::string_view id) const
{
    const ParamSpec* spec = findParameter (specs, id);
    if (spec == nullptr)
        throw std::logic_error ("a module reads the undeclared parameter " + std::string (id));
    return getParamValue (std::string (id), params, spec->drawn.min, spec->drawn.max, rng);
}

const ParamSpec* findParameter (std::span<const ParamSpec> specs, std::string_view id) noexcept
{
    // The pointer refers into the caller's array and is valid only as long as that array.
    for (const auto& spec : specs)
        if (spec.id == id)
            return &spec;
    return nullptr;
}

std::vector<float> generateLFO (int numSamples, int sampleRate, float rateHz, LFOShape shape, float phase, uint32_t seed,
                                CancelFlag cancel)
{
    std::vector<float> out (static_cast<size_t> (std::max (0, numSamples)), 0.0f);
    if (out.empty() || sampleRate == 0)
        return out;

    const float sr = static_cast<float> (sampleRate);
    switch (shape)
    {
        case LFOShape::Sine:
            for (int i = 0; i < numSamples && ! cancelRequestedAt (i, cancel); ++i)
                out[(size_t) i] = (std::sin (static_cast<float> (i) / sr * (rateHz * 6.2831855f) + phase * 2.0f * 3.1415927f) + 1.0f)
                    * 0.5f;
            break;

        case LFOShape::Triangle:
            for (int i = 0; i < numSamples && ! cancelRequestedAt (i, cancel); ++i)
            {
                // fmod keeps the sign of its first argument, so a negative rate or phase needs the
                // shift by 1 below. The curve then runs from 1 at c = 0 down to 0 at 0.5 and back
                // up.
                float c = std::fmod (static_cast<float> (i) / sr * rateHz + phase, 1.0f);
                if (c < 0.0f)
                    c += 1.0f;
                out[(size_t) i] = std::fabs (2.0f * c - 1.0f);
            }
            break;

        case LFOShape::SmoothRandom:
        {
            Rng noiseRng (seed == 0 ? 42u : seed);
            NormalSource normal;
            std::vector<float> noise ((size_t) numSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                if (cancelRequestedAt (i, cancel))
                    return out;
                noise[(size_t) i] = normal.next (noiseRng);
            }

            int64_t w = std::max<int64_t> (1, saturateToInt64 (sr / (rateHz * 4.0f)));
            // A quarter period at 48000 Hz and 2 Hz is 6000 samples. The cap at numSamples keeps
            // the first sum inside the noise, and the cap at half a second limits the smoothing
            // for slow rates.
            w = std::min<int64_t> ({ w, (int64_t) numSamples, (int64_t) (sampleRate / 2) });

            if (w > 1)
            {
                // Running sum over the window that starts at each index; past the end counts as 0.
                float sum = 0.0f;
                for (int64_t j = 0; j < w; ++j)
                    sum += noise[(size_t) j];
                // The divisor stays w even where the window runs past the end, so the last values
                // shrink towards 0 before scaling.
                const float fw = static_cast<float> (w);
                for (int64_t i = 0; i < numSamples; ++i)
                {
                    out[(size_t) i] = sum / fw;
                    sum -= noise[(size_t) i];
                    if (i + w < numSamples)
                        sum += noise[(size_t) (i + w)];
                }
            }
            else
                std::copy (noise.begin(), noise.end(), out.begin());

            const auto [mn, mx] = std::minmax_element (out.begin(), out.end());
            const float lo = *mn, hi = *mx;
            if (hi - lo > 1e-8f)
                for (auto& v : out)
                    v = (v - lo) / (hi - lo);
            break;
        }

        case LFOShape::ExpDecay:
        {
            // Without a positive rate, one decay spans the whole curve. At 48000 Hz and 2 Hz, p is
            // 24000: sample 12000 holds exp(-2), about 0.135, and sample 24000 starts again at 1.
            int64_t p = numSamples;
            if (rateHz > 0.0f)
                p = saturateToInt64 (sr / rateHz);
            p = std::max<int64_t> (1, p);
            for (int i = 0; i < numSamples && ! cancelRequestedAt (i, cancel); ++i)
                out[(size_t) i] = std::exp (static_cast<float> (i % p) / static_cast<float> (p) * -4.0f);
            break;
        }

        default: break;
    }
    return out;
}

} // namespace vantelo

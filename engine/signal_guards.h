#pragma once
// The start shared by the filter, dynamics and colour modules: the output mapping begins
// as a sanitised copy of the input.

#include "dsp_guards.h"
#include "module_base.h"

namespace vantelo
{
/** A new output mapping holding the input, non-finite samples read as silence; its data
    stays null when the mapping cannot be made (the caller then returns an empty result). */
inline MmapVector finiteCopy (const float* in, int n)
{
    MmapVector out (n);
    if (out.data != nullptr)
        for (int i = 0; i < n; ++i)
            out[(size_t) i] = finiteSample (in[i]);
    return out;
}
} // namespace vantelo

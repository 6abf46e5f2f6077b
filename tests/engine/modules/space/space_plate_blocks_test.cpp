#include "modules/space/dattorro_plate.h"
#include "engine/modules/space/space_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vantelo;
using namespace spacetest;

// The plate takes the delay reads of a whole block at once where no read reaches into the
// block, and reads sample by sample elsewhere. At rates where a modulated diffuser's delay
// sits just below, at or just above the 64-sample block, long blocks must read sample by
// sample where single steps (which always allow the block reads) do not, with the same
// samples; the 2000 Hz plate's tank is shorter than a block's reach as well.
TEST (DattorroPlate, LongBlocksMatchSingleStepsAroundTheBlockLength)
{
    struct Case
    {
        int rate;
        float size;
    };
    const Case cases[] = { { 13205, 0.0f }, { 13414, 0.0f }, { 13414, 1.0f }, { 13620, 0.0f },
                           { 17800, 0.0f }, { 18100, 1.0f }, { 2000, 1.0f } };
    std::vector<float> input (6000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.07f * static_cast<float> (i)) * (i % 2500 < 900 ? 0.8f : 0.0f);

    for (const auto& c : cases)
    {
        DattorroPlate single, blocked;
        single.init (c.rate, c.size, 0.4f, 5.0f);
        blocked.init (c.rate, c.size, 0.4f, 5.0f);
        std::vector<float> left (input.size()), right (input.size());
        blocked.process (input.data(), left.data(), right.data(), static_cast<int> (input.size()));
        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto [l, r] = single.process (input[i]);
            ASSERT_EQ (left[i], l) << c.rate << " " << c.size << " " << i;
            ASSERT_EQ (right[i], r) << c.rate << " " << c.size << " " << i;
        }
    }
}

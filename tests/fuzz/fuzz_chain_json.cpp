// Chain JSON from edited preset files: reading any text is safe, and what reads back
// is written and read again unchanged.

#include "fuzz_chains.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace vantelo;
    const auto first = Models::deserializeChain (std::string_view (reinterpret_cast<const char*> (data), size));
    const auto second = Models::deserializeChain (Models::serializeChain (first));
    if (! fuzz::sameChain (first, second))
        std::abort();
    return 0;
}

// Pasted chain codes: decoding any text is safe, and what decodes survives a round trip
// through the encoder unchanged.

#include "fuzz_chains.h"
#include "model/chain_codec.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace vantelo;
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto first = ChainCodec::decode (text);
    ChainCodec::isUSeed (text);
    if (! first)
        return 0;
    const std::string code = ChainCodec::encode (first->items, first->seed);
    if (code.empty())
        return 0;
    const auto second = ChainCodec::decode (code);
    if (! second || second->seed != first->seed || ! fuzz::sameChain (first->items, second->items))
        std::abort();
    return 0;
}

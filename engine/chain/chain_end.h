#pragma once
// The chain end: what follows the chain's last module on one channel.

#include "chain/chain_run.h"

namespace vantelo
{
/** The chain end: the duration correction towards the target, the finaliser, the soft
    limit and the copy into the output channel. */
int finishChain (ChainRun& run);
} // namespace vantelo

#pragma once
// The chain end: what follows the chain's last module on one channel.

#include "chain/chain_run.h"

#include <functional>

namespace vantelo
{
/** The chain end: the duration correction towards the target, the finaliser, the soft
    limit and the copy into the output channel. */
int finishChain (ChainRun& run);

/** The chain end of both channels of a stereo take, with one time map: whether and where
    the two are cut, trimmed, levelled and stretched is decided once, from both, and done
    to both alike; then each is finished as finishChain finishes it (both at once when
    atOnce, else the left first). afterChannel, when set, hears each channel's index once
    its output is written. */
int finishChainPair (ChainRun& left, ChainRun& right, bool atOnce, const std::function<void (int ch)>& afterChannel);
} // namespace vantelo

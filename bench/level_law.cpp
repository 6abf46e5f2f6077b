// What the loudness law reads of each file named: its peak, heard level, format step, how
// far it lies beyond the working level's reach, how far its sound stands over its floor,
// the hold and whether it is refused before its chains. One line a file, tab-separated:
//   bench_level_law FILE...
#include "render/level_law.h"
#include "render/loudness_meter.h"
#include "vantelo/audio_decoder.h"

#include <chrono>
#include <cmath>
#include <cstdio>

int main (int argc, char** argv)
{
    std::printf ("file\tpeak_dBFS\theard_dB\tstep_dB\tnothing\tbeyond_dB\tover_floor_dB\thold_dB\tseconds\n");
    for (int a = 1; a < argc; ++a)
    {
        auto decoder = vantelo::AudioDecoder::open (argv[a]);
        if (! decoder)
        {
            std::printf ("%s\tunreadable\n", argv[a]);
            continue;
        }
        const int channels = std::min (2, decoder->channels());
        const vantelo::DecodedAudio audio = vantelo::decodeAudio (*decoder, channels, int64_t { 1 } << 31, 0);
        const auto began = std::chrono::steady_clock::now();
        const vantelo::TakeLevel take = vantelo::readTakeLevel (audio.channel (0),
                                                                channels > 1 ? audio.channel (1) : nullptr,
                                                                audio.frames(),
                                                                decoder->sampleRate(),
                                                                vantelo::storageStep (decoder->bitsPerSample()),
                                                                channels > 1); // as a stereo take's mastering reads it
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        const bool refused = take.nothing || vantelo::kTargetLufs - take.underTargetDb <= vantelo::kSilenceLineLufs;
        std::printf ("%s\t%.2f\t%.2f\t%.1f\t%d\t%.2f\t%.2f\t%.2f\t%.4f\n",
                     argv[a],
                     20.0 * std::log10 (std::max (1e-30, static_cast<double> (take.peak))),
                     take.heardDb,
                     take.step > 0.0 ? 20.0 * std::log10 (take.step) : -999.0,
                     refused ? 1 : 0,
                     static_cast<double> (take.beyondReachDb),
                     static_cast<double> (take.soundOverFloorDb),
                     static_cast<double> (take.underTargetDb),
                     seconds);
    }
    return 0;
}

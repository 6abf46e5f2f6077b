#pragma once
// A share of SDL's audio subsystem. It starts when a share first asks for it (with SDL's
// own signal handlers turned off, so that Ctrl+C and SIGTERM still end the program); the
// last share stops it. Shares are taken, asked and released on the UI thread.

namespace vantelo::audio
{
class AudioOutput
{
public:
    AudioOutput();
    ~AudioOutput();
    AudioOutput (const AudioOutput&) = delete;
    AudioOutput& operator= (const AudioOutput&) = delete;

    /** Whether SDL's audio subsystem runs, so that devices can be opened; starts it on
        the first call. */
    bool available() const;
};
} // namespace vantelo::audio

#!/usr/bin/python3
"""A plain single-threaded numpy Paulstretch, the yardstick for `bench_paulstretch --job`.

The same job as the engine's: read a WAV file's first channel, stretch all of it 10 times
with a 0.35-s window (the nearest power of two, 8192 to 16384 samples), a Hann window,
output hop N / 4 and input hop (N / 4) / 10, the read position wandering along three
golden-ratio sines with a small jitter, magnitudes kept and each bin's phase moved 70 %
of the way towards a fresh random one from frame to frame, overlap-added, peak-limited
to 0.95 when above 1, and written as a 16-bit WAV file. The random numbers are numpy's,
so the sound is alike but not the engine's bit for bit.

Run by hand, one core: OMP_NUM_THREADS=1 taskset -c 0 /usr/bin/python3 bench/paulstretch_reference.py IN.wav OUT.wav
"""
import sys
import wave

import numpy as np


def read_first_channel(path):
    with wave.open(path, "rb") as w:
        channels, width, rate, count = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(count)
    if width != 2:
        raise SystemExit("only 16-bit input is read")
    x = np.frombuffer(raw, dtype="<i2").reshape(-1, channels)[:, 0]
    return x.astype(np.float32) / 32768.0, rate


def write_16bit(path, x, rate):
    pcm = np.clip(np.round(x * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def window_size(rate, seconds):
    w = int(rate * seconds)
    below = 1 << (w.bit_length() - 1)
    n = below if w - below < 2 * below - w else 2 * below
    return int(min(max(n, 8192), 16384))


def paulstretch(x, rate, stretch=10.0, seconds=0.35, seed=12345):
    rng = np.random.default_rng(seed)
    N = window_size(rate, seconds)
    if len(x) < N:
        x = np.concatenate([x, np.zeros(N - len(x), np.float32)])
    out_hop = N // 4
    in_hop = max(1, int(out_hop / stretch))
    frames = (len(x) - N) // in_hop + 1
    window = ((1.0 - np.cos(np.arange(N, dtype=np.float32) * np.float32(2 * np.pi / N))) * 0.5).astype(np.float32)
    out = np.zeros(frames * out_hop + N, np.float32)

    f1 = 0.3 + 0.5 * rng.random()
    f2, f3 = 1.618034 * f1, 1.618034 * 1.618034 * f1
    p1, p2, p3 = rng.random(3) * 2 * np.pi
    max_start = len(x) - N
    amplitude = 0.3 * max_start
    jitter = in_hop // 20 if in_hop > 39 else 1
    span = max(1, frames - 1)
    previous = None
    for k in range(frames):
        t = k / span
        wander = 0.6 * np.sin(2 * np.pi * f1 * t + p1) + 0.3 * np.sin(2 * np.pi * f2 * t + p2) \
            + 0.1 * np.sin(2 * np.pi * f3 * t + p3)
        pos = int(wander * amplitude) + k * in_hop + (int(rng.integers(-jitter, jitter + 1)) if in_hop > 4 else 0)
        pos = min(max(pos, 0), max_start)
        spectrum = np.fft.rfft(x[pos:pos + N] * window)
        phase = rng.random(N // 2 + 1, dtype=np.float32) * np.float32(2 * np.pi)
        if previous is not None:
            d = phase - previous
            d -= np.where(d > np.pi, np.float32(2 * np.pi), np.float32(0))
            d += np.where(d < -np.pi, np.float32(2 * np.pi), np.float32(0))
            phase = previous + np.float32(0.7) * d
        previous = phase
        frame = np.fft.irfft(np.abs(spectrum) * np.exp(1j * phase), N).astype(np.float32)
        out[k * out_hop:k * out_hop + N] += window * frame

    peak = np.max(np.abs(out))
    if peak > 1.0:
        out *= np.float32(0.95 / peak)
    return out


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: paulstretch_reference.py input.wav output.wav")
    x, rate = read_first_channel(sys.argv[1])
    write_16bit(sys.argv[2], paulstretch(x, rate), rate)


if __name__ == "__main__":
    main()

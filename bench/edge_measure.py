#!/usr/bin/python3
"""Edges, ceilings and levels of saved results, read with meters that are not the engine's.

For every WAV file in the folders given (as bench_edge_sweep writes them): channels,
length, the RMS of the first and last 10 ms (louder channel), the true peak 4x oversampled
with the interpolator of ITU-R BS.1770-4 Annex 2, and 16x by band-limited (FFT) resampling
of every block that comes near the ceiling, the integrated loudness ffmpeg's ebur128 filter
reads, and how far the quietest stretch between the fades (3.5 s, the fade-out grown over
a quiet tail as the master fade grows it; a third of what lies between them, at most 30 s)
sits under the loudest one of the same length. With two
folders (before, after) each result is printed side by side. Needs numpy and ffmpeg.
Run by hand: /usr/bin/python3 bench/edge_measure.py FOLDER [FOLDER_AFTER]
"""
import os
import re
import subprocess
import sys
import wave

import numpy as np

PHASE0 = [0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
          0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500]
PHASE1 = [-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
          0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375]
PHASES = [PHASE0, PHASE1, PHASE1[::-1], PHASE0[::-1]]


def read_wav(path):
    with wave.open(path, "rb") as w:
        ch, width, rate, n = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = np.frombuffer(w.readframes(n), dtype=np.uint8)
    if width == 3:
        b = raw.reshape(-1, 3).astype(np.int32)
        v = (b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16))
        v = np.where(v >= 1 << 23, v - (1 << 24), v).astype(np.float64) / (1 << 23)
    else:
        v = np.frombuffer(raw.tobytes(), dtype=np.int16).astype(np.float64) / 32768.0
    return v.reshape(-1, ch).T, rate


def db(x):
    return 20.0 * np.log10(max(x, 1e-10))


def tp4(x):
    return max(np.max(np.abs(np.convolve(x, p))) for p in PHASES)


def tp16(x, near):
    """16x band-limited peak over blocks whose sample peak reaches `near`."""
    block, margin, best = 4096, 512, float(np.max(np.abs(x)))
    for start in range(0, len(x), block):
        if np.max(np.abs(x[start:start + block])) < near:
            continue
        a, b = max(0, start - margin), min(len(x), start + block + margin)
        seg = x[a:b]
        spec = np.fft.rfft(seg)
        up = np.fft.irfft(spec, 16 * len(seg)) * 16
        lo, hi = (start - a) * 16, (min(len(x), start + block) - a) * 16
        best = max(best, float(np.max(np.abs(up[lo:hi]))))
    return best


def ebur128_lufs(path):
    """Integrated loudness as ffmpeg reads it; -200 when it reads none."""
    out = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128", "-f", "null", "-"],
                         capture_output=True, text=True).stderr
    found = re.findall(r"I:\s+(-?[0-9.]+|-inf) LUFS", out)
    return float(found[-1]) if found and found[-1] != "-inf" else -200.0


def buried_db(chans, rate):
    """Quietest stretch between the fades (a third of what lies between them, at most 30 s)
    under the loudest one of the same length, dB."""
    n = chans.shape[1]
    blocks = n // rate
    if blocks < 2:
        return 0.0
    power = np.mean(chans[:, :blocks * rate].reshape(len(chans), blocks, rate) ** 2, axis=(0, 2))
    fade = min(n // 4, int(3.5 * rate))
    fade_out = fade
    levels = np.sqrt(power)
    audible = np.sort(levels[levels > 1e-5])
    if blocks > 8 and len(audible):
        h = 0.71 * audible[min(len(audible) - 1, 15 * len(audible) // 25)]
        end = blocks
        for j in range(blocks - 1, 0, -1):
            if levels[j] >= h and levels[j - 1] >= h:
                end = j + 1
                break
        tail = n - min(n, end * rate)
        if tail >= fade_out:
            fade_out = min(tail, max(fade_out, min(int(n * 0.3), 60 * rate)))
    first, last = -(-fade // rate), (n - fade_out) // rate
    stretch = max(1, min(30, (last - first) // 3))
    windows = [np.mean(power[j:j + stretch]) for j in range(first, last - stretch + 1)]
    if len(windows) < 2:
        return 0.0
    return 10.0 * np.log10(max(windows) / max(min(windows), 1e-20))


def measure(path):
    chans, rate = read_wav(path)
    edge = rate // 100
    first = max(db(np.sqrt(np.mean(c[:edge] ** 2))) for c in chans)
    last = max(db(np.sqrt(np.mean(c[-edge:] ** 2))) for c in chans)
    t4 = max(tp4(c) for c in chans)
    t16 = max(tp16(c, 0.5 * t4) for c in chans)
    return len(chans), chans.shape[1], first, last, db(t4), db(t16), ebur128_lufs(path), buried_db(chans, rate)


def main():
    folders = sys.argv[1:]
    names = sorted(f for f in os.listdir(folders[0]) if f.endswith(".wav"))
    print(f"{'result':58s} " + " | ".join(f"{'ch':>2s} {'len':>8s} {'first':>6s} {'last':>6s} {'TP4x':>6s} {'TP16x':>6s} "
                                          f"{'LUFS':>6s} {'bur':>5s}" for _ in folders))
    unfaded = [0] * len(folders)
    over = [0] * len(folders)
    quiet = [0] * len(folders)
    buried = [0] * len(folders)
    for name in names:
        rows = []
        for k, folder in enumerate(folders):
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                rows.append("missing")
                continue
            ch, n, first, last, t4, t16, lufs, bur = measure(path)
            unfaded[k] += first > -60.0 or last > -60.0
            over[k] += t4 > -1.0 or t16 > -1.0
            quiet[k] += ch == 2 and lufs < -20.0
            buried[k] += bur > 15.0
            rows.append(f"{ch:2d} {n:8d} {first:6.1f} {last:6.1f} {t4:6.2f} {t16:6.2f} {lufs:6.1f} {bur:5.1f}")
        print(f"{name[:-4]:58s} " + " | ".join(rows), flush=True)
    for k, folder in enumerate(folders):
        print(f"{folder}: {len(names)} results, {unfaded[k]} with an edge 10 ms above -60 dBFS, "
              f"{over[k]} above -1 dBTP (4x or 16x), {quiet[k]} stereo under -20 LUFS (ebur128), "
              f"{buried[k]} with a stretch (a third of the body) more than 15 dB under the loudest")


if __name__ == "__main__":
    main()

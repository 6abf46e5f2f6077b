#!/usr/bin/python3
"""The final ceiling beside a meter that is not ours, per saved result.

For every WAV file in the folders given (as bench_edge_sweep writes them): ffmpeg's
ebur128=peak=true reading (the largest of its per-channel true peaks, which it prints to
0.001 linear), and bench_true_peak's readings of the same file: the four-times
interpolator of BS.1770-4 and the long-filter reconstruction the ceiling holds. With two
folders (before, after) each result is printed side by side; the last lines count the
results ffmpeg reads over -1 dBTP and the largest gap between it and the reconstruction.
Run by hand: /usr/bin/python3 bench/ceiling_compare.py build/bench/bench_true_peak FOLDER [FOLDER_AFTER]
"""
import os, re, subprocess, sys, math

def ffmpeg_tp(path):
    out = subprocess.run(['ffmpeg', '-hide_banner', '-nostats', '-i', path, '-af',
                          'ebur128=peak=true:metadata=1,ametadata=print:file=-', '-f', 'null', '-'],
                         capture_output=True, text=True).stdout
    vals = [float(v) for v in re.findall(r'lavfi\.r128\.true_peaks_ch\d+=([0-9.]+)', out)]
    return 20 * math.log10(max(vals)) if vals and max(vals) > 0 else -200.0

def ours(bench, files):
    out = subprocess.run([bench] + files, capture_output=True, text=True).stdout.splitlines()[1:]
    res = {}
    for line in out:
        parts = line.split()
        if len(parts) >= 6:
            res[parts[0]] = (int(parts[1]), float(parts[2]), float(parts[3]), float(parts[4]), float(parts[5]))
    return res

bench = sys.argv[1]
folders = sys.argv[2:]
tables = []
for folder in folders:
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith('.wav'))
    o = ours(bench, files)
    tables.append({os.path.basename(f): (ffmpeg_tp(f),) + o.get(os.path.basename(f), (0, 0, 0, 0, 0)) for f in files})
names = sorted(tables[0])
hdr = '%-44s %6s | %8s %8s %8s %7s' % ('result', 'rate', 'ffmpeg', '4x', '192k', 'diff')
if len(tables) > 1:
    hdr += ' | %8s %8s %8s %7s' % ('ffmpeg', '4x', '192k', 'diff')
print(hdr)
over = [0] * len(tables); worst = [0.0] * len(tables); maxdiff = [0.0] * len(tables)
for n in names:
    line = ''
    for t, tab in enumerate(tables):
        if n not in tab:
            continue
        ff, rate, sp, cub, x4, rec = tab[n]
        d = rec - ff
        line += (' | ' if t else '%-44s %6d | ' % (n[:-4], rate)) + '%8.3f %8.3f %8.3f %+7.3f' % (ff, x4, rec, d)
        over[t] += ff > -1.0 + 1e-9
        worst[t] = max(worst[t], ff) if worst[t] else ff
        maxdiff[t] = max(maxdiff[t], abs(d))
    print(line)
for t in range(len(tables)):
    print('folder %d: %d results, ffmpeg over -1.0 dBTP (at its 0.001 resolution: > -0.996): %d, highest ffmpeg %.3f, largest |192k - ffmpeg| %.3f dB'
          % (t, len(tables[t]), sum(1 for v in tables[t].values() if v[0] > -0.9957), worst[t], maxdiff[t]))

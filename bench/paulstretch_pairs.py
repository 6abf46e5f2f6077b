#!/usr/bin/python3
"""Times `bench_paulstretch --job` against the numpy yardstick in pairs, side by side.

Makes a 60-s 44.1 kHz mono input with sox (or takes the WAV file given), then runs, in
turn, the numpy Paulstretch on core 0 and the engine's job on core 0 (one thread) and on
cores 0-3 (four threads), PAIRS times, and prints each one's median wall time and the
median of the pair-by-pair speed-ups. Last it checks that the job writes the same bytes
on 1, 2, 4 and 8 threads.

Run by hand from the source folder: /usr/bin/python3 bench/paulstretch_pairs.py [PAIRS] [input.wav]
"""
import filecmp
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
JOB = os.path.join(HERE, "..", "build", "bench", "bench_paulstretch")
REFERENCE = os.path.join(HERE, "paulstretch_reference.py")


def make_input(path):
    # A gliding sine, a sawtooth, a sine and pink noise, mixed to mono with a slow tremolo.
    four = path + ".4ch.wav"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "4", "-b", "16", four, "synth", "60", "sine", "196-220",
                    "sawtooth", "294", "sine", "392", "pinknoise", "tremolo", "0.25", "40"], check=True)
    subprocess.run(["sox", four, "-c", "1", path, "remix", "-", "gain", "-n", "-3"], check=True)
    os.remove(four)


def wall(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    pairs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    with tempfile.TemporaryDirectory() as folder:
        source = sys.argv[2] if len(sys.argv) > 2 else os.path.join(folder, "in.wav")
        if len(sys.argv) <= 2:
            make_input(source)
        out = os.path.join(folder, "out.wav")
        env = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1")
        reference = ["taskset", "-c", "0", "/usr/bin/python3", REFERENCE, source, out]
        one = ["taskset", "-c", "0", JOB, "--threads", "1", "--job", source, out]
        four = ["taskset", "-c", "0-3", JOB, "--threads", "4", "--job", source, out]
        for command in (reference, one, four):  # warm-up
            wall(command, env)
        times = {"numpy": [], "one": [], "four": []}
        for _ in range(pairs):
            times["numpy"].append(wall(reference, env))
            times["one"].append(wall(one))
            times["four"].append(wall(four))
        with open("/proc/loadavg") as f:
            load = f.read().split()[:3]
        print("load average " + " ".join(load))
        for name, label in (("numpy", "numpy, one core"), ("one", "job, one core"), ("four", "job, four cores")):
            print("%-16s median %.3f s (min %.3f, max %.3f)" % (label, statistics.median(times[name]), min(times[name]),
                                                                  max(times[name])))
        ratio = lambda a, b: statistics.median(x / y for x, y in zip(times[a], times[b]))
        print("one core: %.1fx the numpy reference" % ratio("numpy", "one"))
        print("four cores: %.1fx the numpy reference, %.2fx the job's own one-core time" % (ratio("numpy", "four"),
                                                                                             ratio("one", "four")))
        outputs = []
        for threads in (1, 2, 4, 8):
            path = os.path.join(folder, "out%d.wav" % threads)
            subprocess.run([JOB, "--threads", str(threads), "--job", source, path], check=True)
            outputs.append(path)
        same = all(filecmp.cmp(outputs[0], p, shallow=False) for p in outputs[1:])
        print("outputs on 1, 2, 4 and 8 threads: " + ("identical" if same else "DIFFERENT"))
        return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())

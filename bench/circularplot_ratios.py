#!/usr/bin/python3
"""Runs bench_circularplot one case per process and prints every figure beside the plain
painter's paint of the same curves at the same scale, with the ratio and the aim.

    /usr/bin/python3 bench/circularplot_ratios.py --binary build/bench/bench_circularplot
    /usr/bin/python3 bench/circularplot_ratios.py --sizes 300 --scales 2 --cases painter,hover

Each case runs in a process of its own, so that the first plot of a process (BM_open_cold)
is really the first and its peak memory is the process's. Scale 2 sets QT_SCALE_FACTOR=2 for
the process. --check runs every case once at 16 regions (the binary's --check) and fails when
any case fails; CTest runs it that way.
"""

import argparse
import json
import os
import subprocess
import sys

# key, benchmark name and extra arguments, row title, aim (ratio to the painter, or None)
CASES = [
    ("painter", "BM_painter", "", "painter (reference)", None),
    ("cold", "BM_open_cold", "", "open, cold", 1.5),
    ("open", "BM_open", "", "open, warm", None),
    ("replot", "BM_replot", "", "re-plot", 1.5),
    ("hover", "BM_edge_hover", "", "edge hover (on and off)", 0.15),
    ("first_now", "BM_first_hover", "/idle:0", "first edge hover, pointer there at once", None),
    ("first_idle", "BM_first_hover", "/idle:1", "first edge hover, after the plot was idle", 0.15),
    ("move_edge", "BM_quiet_move", "/on_edge:1", "pointer move along the hovered edge", 0.05),
    ("move_empty", "BM_quiet_move", "/on_edge:0", "pointer move over an empty spot", 0.05),
    ("destroy", "BM_destroy", "", "destroy", 0.2),
    ("label", "BM_label_hover", "/painted:1", "label hover (on and off)", None),
    ("span", "BM_span_step", "/painted:1", "display-range step", None),
]
PEAK_AIM_MB = 300.0


def run(binary, name, n, extra, scale, repetitions, check):
    """Median real time (ms), the counters and the processor time (cpu_ms) of one case in a
    fresh process, or an error text."""
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    if scale == 1:
        env.pop("QT_SCALE_FACTOR", None)
    else:
        env["QT_SCALE_FACTOR"] = str(scale)
    command = [binary, f"--benchmark_filter=^{name}/n:{n}{extra}(/|$)", "--benchmark_format=json",
               f"--benchmark_repetitions={repetitions}"]
    if check:
        command.append("--check")
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    try:
        report = json.loads(done.stdout)
    except json.JSONDecodeError:
        return None, {}, f"exit {done.returncode}: {done.stderr.strip()[-300:]}"
    runs = [b for b in report.get("benchmarks", []) if b.get("run_type") == "iteration"]
    errors = [b.get("error_message", "error") for b in runs if b.get("error_occurred")]
    if errors:
        return None, {}, errors[0]
    if not runs:
        return None, {}, f"no such case (exit {done.returncode})"
    if done.returncode != 0:
        return None, {}, f"exit {done.returncode}: {done.stderr.strip()[-300:]}"
    # The run of median real time, with its processor time: on a busy machine the processor
    # time shows the work, the real time the wait as well.
    middle = sorted(runs, key=lambda b: b["real_time"])[len(runs) // 2]
    counters = {k: v for k, v in middle.items() if k in ("peak_MB", "base_MB", "paints", "dpr", "edges")}
    counters["label"] = middle.get("label", "")
    counters["cpu_ms"] = middle["cpu_time"]
    return middle["real_time"], counters, None


def measure(binary, key, n, scale, repetitions, check):
    _, name, extra, _, _ = next(c for c in CASES if c[0] == key)
    if key != "cold":
        return run(binary, name, n, extra, scale, repetitions, check)
    # Cold means the first plot of a process: one process per repetition.
    results = [run(binary, name, n, extra, scale, 1, check) for _ in range(repetitions)]
    failed = [r for r in results if r[2]]
    if failed:
        return failed[0]
    results.sort(key=lambda r: r[0])
    return results[len(results) // 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default="build/bench/bench_circularplot")
    parser.add_argument("--sizes", default="100,200,300,400")
    parser.add_argument("--scales", default="1,2")
    parser.add_argument("--cases", default=",".join(c[0] for c in CASES),
                        help="comma-separated keys: " + ", ".join(c[0] for c in CASES))
    parser.add_argument("--repetitions", type=int, default=0,
                        help="runs per case (default: 3 up to 200 regions, 1 above; the painter 3)")
    parser.add_argument("--save", help="also write every figure to this JSON file")
    parser.add_argument("--check", action="store_true", help="every case once at 16 regions; fail on errors")
    args = parser.parse_args()

    sizes = [16] if args.check else [int(s) for s in args.sizes.split(",")]
    scales = [int(s) for s in args.scales.split(",")]
    keys = args.cases.split(",")
    unknown = [k for k in keys if k not in {c[0] for c in CASES}]
    if unknown:
        parser.error("unknown cases: " + ", ".join(unknown))
    if "painter" not in keys:
        keys.insert(0, "painter")

    saved = []
    failures = 0
    for scale in scales:
        print(f"\nQT_SCALE_FACTOR={scale}" + ("" if scale != 1 else " (unset)"))
        print(f"{'case':40} {'n':>4} {'ms':>10} {'/painter':>9} {'cpu ms':>10} {'/painter':>9} {'aim':>6}"
              f" {'paints':>6}  notes")
        for n in sizes:
            painter_ms = painter_cpu = None
            for key in [k for c in CASES for k in [c[0]] if k in keys]:
                title, aim = next((c[3], c[4]) for c in CASES if c[0] == key)
                reps = args.repetitions or (3 if key == "painter" or n <= 200 else 1)
                if args.check:
                    reps = 1
                ms, counters, error = measure(args.binary, key, n, scale, reps, args.check)
                if error:
                    failures += 1
                    print(f"{title:40} {n:>4} {'-':>10} {'-':>9} {'-':>10} {'-':>9} {'':>6} {'':>6}  FAILED: {error}")
                    saved.append({"case": key, "n": n, "scale": scale, "error": error})
                    continue
                cpu = counters["cpu_ms"]
                if key == "painter":
                    painter_ms, painter_cpu = ms, cpu
                ratio = ms / painter_ms if painter_ms else float("nan")
                cpu_ratio = cpu / painter_cpu if painter_cpu else float("nan")
                notes = []
                if "peak_MB" in counters:
                    peak = counters["peak_MB"]
                    met = "" if n != 300 else (" (aim <= 300 at n = 300: met)" if peak <= PEAK_AIM_MB
                                               else " (aim <= 300 at n = 300: missed)")
                    notes.append(f"peak {peak:.0f} MB, before the plot {counters.get('base_MB', 0):.0f} MB{met}")
                if counters.get("label"):
                    notes.append(counters["label"])
                aim_text = f"{aim:g}" if aim is not None else ""
                if aim is not None and min(ratio, cpu_ratio) > aim:
                    aim_text += "!"
                paints = f"{counters['paints']:.1f}" if "paints" in counters else ""
                print(f"{title:40} {n:>4} {ms:>10.1f} {ratio:>9.3f} {cpu:>10.1f} {cpu_ratio:>9.3f} {aim_text:>6}"
                      f" {paints:>6}  {'; '.join(notes)}")
                saved.append({"case": key, "n": n, "scale": scale, "ms": ms, "ratio": ratio, "cpu_ratio": cpu_ratio,
                              **counters})
            print()
    print("ms: real time, cpu ms: processor time, each with its ratio to the painter's; aim: the largest\n"
          "ratio the figure should have, '!' when both ratios miss it; paints: viewport paints per iteration.")
    if args.save:
        with open(args.save, "w") as out:
            json.dump(saved, out, indent=1)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The whole zthost-run process against the same work in numpy, in one run, as a ratio.

The study is the one of bench_run: a float VTC of 64 x 64 x 48 voxels and 300 volumes and 100
VOIs of 500 voxels each. The numpy peer reads the VTC with np.fromfile, extracts every VOI by
fancy indexing, writes every matrix with np.savetxt("%g"), correlates with np.corrcoef and writes
the manifest; it runs single-threaded. Each side runs as its own process, alternately, and the
best of the repeats counts, in wall time and, on a line of its own, in CPU time (user and system).

usage: /usr/bin/python3 bench/run_vs_numpy.py [BUILD_DIR] [REPEATS]   (default: build 3)
"""
import json
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

NX, NY, NZ, VOLUMES, VOIS, VOXELS = 64, 64, 48, 300, 100, 500
HEADER_SIZE = 848


def write_study(directory):
    rng = np.random.default_rng(3)
    header = bytearray(HEADER_SIZE)
    for offset, value in [(4, VOLUMES), (24, NX), (32, NY), (40, NZ), (44, 1), (48, 2)]:
        struct.pack_into("<i", header, offset, value)
    vtc, voi = os.path.join(directory, "study.vtc"), os.path.join(directory, "study.voi")
    with open(vtc, "wb") as f:
        f.write(bytes(header))
        f.write(rng.uniform(0, 1000, size=(NZ, NY, NX, VOLUMES)).astype("<f4").tobytes())
    vois = []
    for k in range(VOIS):
        voxels = np.stack([rng.integers(0, n, VOXELS) for n in (NX, NY, NZ)], axis=1)
        vois.append({"name": "region_%d" % k, "voxels": voxels.tolist()})
    with open(voi, "w") as f:
        json.dump({"coordinateSystem": 2, "vois": vois}, f)
    return vtc, voi


def peer(vtc, voi, out):
    """The run in numpy: box starts 0, resolution 1, coordinate system 2, treatment absolute."""
    os.mkdir(out)
    header = np.fromfile(vtc, dtype="<i4", count=HEADER_SIZE // 4)
    volumes = header[1]
    nx, ny, nz = header[6] - header[5], header[8] - header[7], header[10] - header[9]
    data = np.fromfile(vtc, dtype="<f4", offset=HEADER_SIZE).reshape(nz, ny, nx, volumes)
    with open(voi) as f:
        vois = json.load(f)["vois"]

    def save(name, matrix):
        np.savetxt(os.path.join(out, name), matrix, fmt="%g", delimiter=", ")

    averages = np.empty((len(vois), volumes), dtype=np.float32)
    for k, region in enumerate(vois):
        c = np.asarray(region["voxels"])
        series = data[c[:, 2], c[:, 1], c[:, 0], :]
        save("VOI_timeseries_%s.csv" % region["name"], series)
        averages[k] = series.mean(axis=0)
    save("1_avg_timeseries.csv", averages)
    connectivity = np.corrcoef(averages)
    save("2_connectivity_correlation_mtx.csv", connectivity)
    treated = np.abs(connectivity)
    save("3_treatment_values_absolute.csv", treated)
    treated = np.nan_to_num(treated, nan=0.0, posinf=0.0, neginf=0.0)
    save("4_treatment_mtx_absolute.csv", treated)
    save("5_final_mtx_absolute.csv", treated)
    with open(os.path.join(out, "Manifest.json"), "w") as f:
        json.dump({"study_data": {"VOIs_names": [r["name"] for r in vois]}}, f)


def timed(command, env=None):
    """(wall seconds, CPU seconds: user and system) of one run of `command`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--peer":
        peer(*sys.argv[2:])
        return
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    run = os.path.join(build, "bin", "zthost-run")
    # One thread for numpy and its BLAS; the machine's BLAS tuning stays out of this command only.
    env = {k: v for k, v in os.environ.items() if k not in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")}
    env.update(OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1", MKL_NUM_THREADS="1")
    with tempfile.TemporaryDirectory() as directory:
        vtc, voi = write_study(directory)
        ours_out, peer_out = os.path.join(directory, "ours"), os.path.join(directory, "peer")
        selection = ",".join(str(k) for k in range(VOIS))
        ours, theirs = [], []
        for _ in range(repeats):
            shutil.rmtree(ours_out, ignore_errors=True)
            shutil.rmtree(peer_out, ignore_errors=True)
            ours.append(timed([run, "--vtc", vtc, "--voi", voi, "--select", selection, "--out", ours_out,
                               "--id", "BENCH"]))
            theirs.append(timed([sys.executable, os.path.abspath(__file__), "--peer", vtc, voi, peer_out],
                                env))
        final = [np.loadtxt(os.path.join(d, "5_final_mtx_absolute.csv"), delimiter=",")
                 for d in (ours_out, peer_out)]
        if not np.allclose(final[0], final[1], atol=1e-4):
            sys.exit("the final matrices differ")
    best_ours, best_theirs = min(w for w, _ in ours), min(w for w, _ in theirs)
    print("zthost-run  %.3f s (best of %d)" % (best_ours, repeats))
    print("numpy peer  %.3f s (best of %d)" % (best_theirs, repeats))
    print("ratio       %.3f" % (best_ours / best_theirs))
    # On a shared machine the wall times move with the others' load; CPU time moves less.
    cpu_ours, cpu_theirs = min(c for _, c in ours), min(c for _, c in theirs)
    print("CPU time    %.3f s against %.3f s, ratio %.3f" % (cpu_ours, cpu_theirs, cpu_ours / cpu_theirs))


if __name__ == "__main__":
    main()

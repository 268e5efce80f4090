#!/usr/bin/python3
"""Writes a deterministic synthetic study for the host layer: a VTC file and a VOI file.

The VTC covers 40 x 40 x 30 functional voxels (3 anatomical voxels each) over 200 volumes of
float data. Ten regions of 27 voxels each fall into two groups of five; the voxels of a group
share one slow signal and add noise of their region and their own, so regions of one group
correlate strongly and regions of different groups far less.

usage: make_demo_study.py DIR   (writes DIR/study.vtc and DIR/study.voi)
"""
import json
import os
import struct
import sys

import numpy as np

NX, NY, NZ, VOLUMES, RESOLUTION = 40, 40, 30, 200, 3
HEADER_SIZE = 848
FLOAT_DATA = 2


def vtc_header():
    header = bytearray(HEADER_SIZE)
    fields = {4: VOLUMES, 20: 0, 24: NX * RESOLUTION, 28: 0, 32: NY * RESOLUTION, 36: 0,
              40: NZ * RESOLUTION, 44: RESOLUTION, 48: FLOAT_DATA}
    for offset, value in fields.items():
        struct.pack_into("<i", header, offset, value)
    return bytes(header)


def slow_signal(rng):
    walk = np.cumsum(rng.normal(size=VOLUMES + 20))
    smooth = np.convolve(walk, np.ones(20) / 20, mode="valid")[:VOLUMES]
    return (smooth - smooth.mean()) / smooth.std()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(20261215)

    # Background: a constant level plus small noise, stored z, y, x, then time fastest.
    data = (100 + rng.normal(scale=0.5, size=(NZ, NY, NX, VOLUMES))).astype(np.float32)
    groups = [slow_signal(rng), slow_signal(rng)]
    vois = []
    for region in range(10):
        group = region // 5
        centre = (6 + 7 * (region % 5), 10 + 20 * group, 15)  # functional voxel x, y, z
        region_noise = rng.normal(scale=0.4, size=VOLUMES)
        voxels = []
        for dz in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    x, y, z = centre[0] + dx, centre[1] + dy, centre[2] + dz
                    course = 100 + 3 * groups[group] + region_noise + rng.normal(scale=0.6, size=VOLUMES)
                    data[z, y, x, :] = course.astype(np.float32)
                    # Anatomical coordinates at the centre of the functional voxel.
                    voxels.append([x * RESOLUTION + 1, y * RESOLUTION + 1, z * RESOLUTION + 1])
        name = "%s_%d" % ("visual" if group == 0 else "motor", region % 5 + 1)
        vois.append({"name": name, "voxels": voxels})

    with open(os.path.join(out, "study.vtc"), "wb") as f:
        f.write(vtc_header())
        f.write(data.astype("<f4").tobytes())
    with open(os.path.join(out, "study.voi"), "w") as f:
        json.dump({"coordinateSystem": 2, "vois": vois}, f)


if __name__ == "__main__":
    main()

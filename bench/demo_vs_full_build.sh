#!/usr/bin/env bash
# The demo from a fresh clone against a full build from another fresh clone, in one sitting, as a
# ratio. The packages must be installed already (scripts/setup), so that both times are building.
# Pairs alternate, demo first, because this machine's speed drifts; each pair prints a line.
#
# usage: bash bench/demo_vs_full_build.sh [PAIRS] [REVISION]   (default: 3 HEAD)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs="${1:-3}"
revision=$(git rev-parse "${2:-HEAD}")
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

clone() {
  rm -rf -- "$work/clone"
  git clone -q "$(pwd)" "$work/clone"
  git -C "$work/clone" checkout -q "$revision"
}

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }'
}

echo "revision $revision, $(nproc) cores"
for ((pair = 1; pair <= pairs; ++pair)); do
  clone
  demo=$(seconds bash "$work/clone/scripts/demo" "$work/demo-study")
  clone
  full=$(seconds bash -c "cd '$work/clone' && cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build -j $(nproc)")
  awk -v p="$pair" -v d="$demo" -v f="$full" \
    'BEGIN { printf "pair %d: demo %.1f s, full build %.1f s, ratio %.3f\n", p, d, f, d / f }'
done

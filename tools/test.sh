#!/usr/bin/env bash
# Installs what is missing, builds, runs the fuzz targets for a bounded time each, then every
# test under a virtual X display with Mesa's software OpenGL.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh

fuzz_seconds=${BRENMORIAT_FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DBRENMORIAT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build-fuzz
pids=()
for fuzzer in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  mkdir -p "build-fuzz/corpus/$name"
  "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 "build-fuzz/corpus/$name" \
    >"build-fuzz/$name.log" 2>&1 &
  pids+=("$!:$name")
done
for entry in "${pids[@]}"; do
  if ! wait "${entry%%:*}"; then
    echo "fuzz target ${entry#*:} failed:"; tail -n 40 "build-fuzz/${entry#*:}.log"; exit 1
  fi
  echo "fuzz target ${entry#*:}: $(grep -o 'Done [0-9]* runs' "build-fuzz/${entry#*:}.log" || echo ran)"
done

export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy BRENMORIAT_NOPAUSE=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build -j"$(nproc)" --output-on-failure

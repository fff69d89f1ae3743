#!/usr/bin/env bash
# Installs what is missing, builds, runs the fuzz targets for a bounded time each, then every
# test under a virtual X display with Mesa's software OpenGL: one test per process, each test
# program whole in one process, the renderer's tests on OpenGL 3.1 and 3.2 contexts, and (with
# BRENMORIAT_TSAN=ON, as CI sets it) the tests built with ThreadSanitizer.
# BRENMORIAT_WERROR=ON turns warnings into errors in every build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

werror=${BRENMORIAT_WERROR:-OFF}
jobs=$(nproc)
step_start=0
step() {
  step_start=$SECONDS
  echo "== $1"
}
step_done() { echo "== done in $((SECONDS - step_start)) s"; }

step "build"
BRENMORIAT_WERROR=$werror bash tools/build.sh
step_done

step "fuzz targets"
fuzz_seconds=${BRENMORIAT_FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DBRENMORIAT_FUZZ=ON -DBRENMORIAT_WERROR="$werror" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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
step_done

export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy BRENMORIAT_NOPAUSE=1
on_display() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

step "tests, one per process"
on_display ctest --test-dir build -j"$jobs" --output-on-failure
step_done

step "test programs, each whole in one process"
# Side by side on one display; each program's output goes to a log shown when it fails.
on_display bash -c '
  pids=()
  for program in build/tests/*_tests; do
    "$program" --gtest_brief=1 >"$program.log" 2>&1 & pids+=("$!:$program")
  done
  status=0
  for entry in "${pids[@]}"; do
    if wait "${entry%%:*}"; then echo "${entry#*:}: passed"
    else echo "${entry#*:} failed:"; tail -n 60 "${entry#*:}.log"; status=1; fi
  done
  exit $status'
step_done

# The window falls back to these when 3.3 is not there; the shaders must build on them too.
for version in 3.1:140 3.2:150; do
  step "renderer tests on an OpenGL ${version%%:*} context"
  MESA_GL_VERSION_OVERRIDE=${version%%:*} MESA_GLSL_VERSION_OVERRIDE=${version##*:} \
    on_display build/tests/platform_tests --gtest_filter='Renderer*:LargeWindowRenderer*:DisplayWindow*' --gtest_brief=1
  step_done
done

if [ "${BRENMORIAT_TSAN:-OFF}" = ON ]; then
  step "tests under ThreadSanitizer"
  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DBRENMORIAT_TSAN=ON -DBRENMORIAT_BENCH=OFF \
    -DBRENMORIAT_WERROR="$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C build-tsan
  # Any report fails its test (ThreadSanitizer's exit code); only Mesa's own are suppressed.
  TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp exitcode=66 second_deadlock_stack=1" \
    on_display ctest --test-dir build-tsan -j"$jobs" --output-on-failure --label-exclude no_tsan
  step_done
fi

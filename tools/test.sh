#!/usr/bin/env bash
# Installs what is missing, builds, runs the fuzz targets for a bounded time each, then every
# test under a virtual X display with Mesa's software OpenGL: one test per process, each test
# program but the end-to-end one whole in one process, the renderer's tests on OpenGL 3.1 and
# 3.2 contexts, and (with BRENMORIAT_TSAN=ON, as CI sets it) each test program that starts
# threads built with ThreadSanitizer, whole (the end-to-end one a test a process).
# BRENMORIAT_WERROR=ON turns warnings into errors in every build.
# Every step runs, each within a time limit, even when one before it failed; the failed steps are
# listed at the end and make the exit status non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

export werror=${BRENMORIAT_WERROR:-OFF}
export jobs=$(nproc)
export fuzz_seconds=${BRENMORIAT_FUZZ_SECONDS:-20}
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy BRENMORIAT_NOPAUSE=1

on_display() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

build() { BRENMORIAT_WERROR=$werror bash tools/build.sh; }

fuzz_targets() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DBRENMORIAT_FUZZ=ON -DBRENMORIAT_WERROR="$werror" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C build-fuzz
  # Inputs a random start seldom reaches, written by the normal build's tool.
  build/make_fuzz_seeds build-fuzz/corpus
  local pids=() entry fuzzer name status=0
  for fuzzer in build-fuzz/tests/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    mkdir -p "build-fuzz/corpus/$name"
    # The readers' own lines about each malformed input are closed off; libFuzzer's reports and
    # the sanitizers' still reach the log.
    "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -close_fd_mask=3 "build-fuzz/corpus/$name" \
      >"build-fuzz/$name.log" 2>&1 &
    pids+=("$!:$name")
  done
  for entry in "${pids[@]}"; do
    if ! wait "${entry%%:*}"; then
      echo "fuzz target ${entry#*:} failed:"; tail -n 40 "build-fuzz/${entry#*:}.log"; status=1
      continue
    fi
    echo "fuzz target ${entry#*:}: $(grep -o 'Done [0-9]* runs' "build-fuzz/${entry#*:}.log" || echo ran)"
  done
  return $status
}

# Half as many again as the cores: the end-to-end runs, which start first (their cost) and fill
# most of the step, are independent (a display, a folder and a child of their own) and wait on
# their display and child for about a fifth of their time.
tests_one_per_process() { on_display ctest --test-dir build -j"$((jobs + jobs / 2))" --output-on-failure; }

# Side by side on one display, each within its time; each program's output goes to a log shown
# when it fails. Under ThreadSanitizer ("tsan") a program leaves out the tests its .no_tsan file
# lists. The end-to-end program is not run whole: each of its tests runs the game in a child
# process of its own, so one test a process costs no more. In the normal build the step before
# has run them so; under ThreadSanitizer they run so here, side by side beside the programs (its
# build registers only the tests it can run).
programs_whole() {
  on_display bash -c '
    pids=()
    for program in "$1"/tests/*_tests; do
      if [ "$(basename "$program")" = e2e_tests ]; then continue; fi
      filter=()
      if [ "${2:-}" = tsan ] && [ -f "$program.no_tsan" ]; then filter=(--gtest_filter="-$(cat "$program.no_tsan")"); fi
      timeout -k 10 30m "$program" --gtest_brief=1 "${filter[@]}" >"$program.log" 2>&1 & pids+=("$!:$program")
    done
    if [ "${2:-}" = tsan ] && [ -x "$1/tests/e2e_tests" ]; then
      timeout -k 10 30m ctest --test-dir "$1" -L "^e2e_tests\$" -j"$jobs" --output-on-failure \
        >"$1/tests/e2e_tests.log" 2>&1 & pids+=("$!:$1/tests/e2e_tests")
    fi
    status=0
    for entry in "${pids[@]}"; do
      if wait "${entry%%:*}"; then echo "${entry#*:}: passed"
      else echo "${entry#*:} failed:"; tail -n 60 "${entry#*:}.log"; status=1; fi
    done
    exit $status' programs "$@"
}

test_programs_whole() { programs_whole build; }

# The window falls back to these when 3.3 is not there; the shaders must build on them too.
renderer_tests_on() {
  MESA_GL_VERSION_OVERRIDE=$1 MESA_GLSL_VERSION_OVERRIDE=$2 on_display build/tests/platform_tests \
    --gtest_filter='Renderer*:LargeWindowRenderer*:DisplayWindow*' --gtest_brief=1
}

# Only the test programs whose tests start threads, and what they run (the game, the tools the
# disc writers' tests call): not the launcher, the other tools or the benchmarks.
tests_under_thread_sanitizer() {
  CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DBRENMORIAT_TSAN=ON -DBRENMORIAT_BENCH=OFF \
    -DBRENMORIAT_WERROR="$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C build-tsan test_programs
  # Any report fails its program (ThreadSanitizer's exit code); only Mesa's own are suppressed.
  # Each program runs whole: a process a test would spend most of the step starting processes.
  TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp exitcode=66 second_deadlock_stack=1" \
    programs_whole build-tsan tsan
}

export -f on_display build fuzz_targets tests_one_per_process programs_whole test_programs_whole renderer_tests_on \
  tests_under_thread_sanitizer

failed=()
# step <title> <minutes> <command...>: the command runs in a shell of its own that stops at its
# first failing command, and is ended when it runs past its time.
step() {
  local title=$1 minutes=$2 start=$SECONDS
  shift 2
  echo "== $title"
  if timeout -k 30 "${minutes}m" bash -euo pipefail -c '"$@"' step "$@"; then
    echo "== done in $((SECONDS - start)) s"
  else
    echo "== FAILED after $((SECONDS - start)) s: $title"
    failed+=("$title")
  fi
}

step "build" 40 build
step "fuzz targets" 20 fuzz_targets
# Its limit leaves room for a loaded machine: 17 minutes at a load of 65-80 on 2 cores.
step "tests, one per process" 30 tests_one_per_process
step "test programs, each whole in one process" 20 test_programs_whole
step "renderer tests on an OpenGL 3.1 context" 5 renderer_tests_on 3.1 140
step "renderer tests on an OpenGL 3.2 context" 5 renderer_tests_on 3.2 150
if [ "${BRENMORIAT_TSAN:-OFF}" = ON ]; then
  step "tests under ThreadSanitizer" 40 tests_under_thread_sanitizer
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed steps:"
  printf '   %s\n' "${failed[@]}"
  exit 1
fi
echo "== all steps passed"

#!/usr/bin/env bash
# Configures and builds the programs, the tests and the benchmarks in build/.
# BRENMORIAT_WERROR=ON turns warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENMORIAT_WERROR="${BRENMORIAT_WERROR:-OFF}" >/dev/null
ninja -C build

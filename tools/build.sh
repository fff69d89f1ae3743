#!/usr/bin/env bash
# Configures and builds in build/: the targets given, or else the programs, the tests and the
# benchmarks. BRENMORIAT_WERROR=ON turns warnings into errors.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENMORIAT_WERROR="${BRENMORIAT_WERROR:-OFF}" >/dev/null
ninja -C build "$@"

#!/usr/bin/env bash
# Installs what is missing, builds, and starts brenmoriat with the given arguments. When it ends
# with an error, says where its output went.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
status=0
build/brenmoriat "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "brenmoriat ended with status $status; its output is in $PWD/build/brenmoriat.log" \
    "(unless Logging is off), the layer's own log in $PWD/Brenmoriat.log" >&2
fi
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds the program and the launcher (the tests are the test
# command's), and starts brenmoriat with the given arguments. Without -cd and without a disc
# image in build/disc/, it writes our synthetic test disc and starts on that. When the program
# ends with an error, shows the error lines of its logs and says where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh brenmoriat launcher make_game_disc

has_disc_option=0
for argument in "$@"; do
  if [ "${argument,,}" = "-cd" ]; then
    has_disc_option=1
  fi
done
arguments=("$@")
if [ "$has_disc_option" -eq 0 ] &&
  [ -z "$(find build/disc -maxdepth 1 -type f \( -iname '*.cue' -o -iname '*.bin' -o -iname '*.img' \) 2>/dev/null | head -n 1)" ]; then
  test_disc="$PWD/build/test_disc/game.bin"
  mkdir -p build/test_disc
  build/make_game_disc "$test_disc" >/dev/null
  echo "No game disc in $PWD/build/disc and no -cd: starting on our synthetic test disc" \
    "($test_disc), which is not the game."
  arguments=(-cd "${test_disc%.bin}.cue" "$@")
fi

status=0
build/brenmoriat "${arguments[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  for log in build/brenmoriat.log Brenmoriat.log; do
    if [ -f "$log" ]; then
      grep -E -i -A3 'error|fail|cannot|crash|not found|no gravenmark|lost' "$log" | head -n 40 >&2 || true
    fi
  done
  echo "brenmoriat ended with status $status; its output is in $PWD/build/brenmoriat.log" \
    "(unless Logging is off), the layer's own log in $PWD/Brenmoriat.log" >&2
fi
exit "$status"

#!/usr/bin/env bash
# Runs gift_peer.js with the machine's node over the pinned GIFT parser in
# PEERS_DIR (fetched by scripts/vd.sh). Without node or the parser the test
# is skipped (exit 77), or fails under CI=true.
#   gift_peer.sh PEERS_DIR GIFT_DUMP FIXTURES_DIR WORK_DIR
set -euo pipefail
peers=$1
missing() {
  echo "gift_peer: $1"
  if [ "${CI:-}" = true ]; then exit 1; fi
  exit 77
}
node=$(command -v node || command -v nodejs || true)
[ -n "$node" ] || missing "node not found (scripts/vd.sh installs npm, which brings it)"
[ -n "$peers" ] && [ -f "$peers/node_modules/gift-pegjs/package.json" ] ||
  missing "gift-pegjs not fetched into '$peers' (scripts/vd.sh test fetches it; configure with -DVD_TEST_PEERS_DIR)"
exec "$node" "$(dirname "$0")/gift_peer.js" "$@"

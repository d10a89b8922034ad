#!/bin/sh
# A stand-in sound player for the looping player's tests. Each start appends
# "start <pid> <argument count>" and then one "arg <argument>" line per
# argument to $VD_FAKE_PLAYER_LOG. VD_FAKE_PLAYER_MODE=exit ends it at once,
# =short after 0.3 s; otherwise it becomes a sleep that runs until ended.
log=${VD_FAKE_PLAYER_LOG:-/dev/null}
{
  printf 'start %s %s\n' "$$" "$#"
  for a in "$@"; do printf 'arg %s\n' "$a"; done
} >>"$log"
case "$VD_FAKE_PLAYER_MODE" in
  exit) exit 0 ;;
  short) exec sleep 0.3 ;;
esac
exec sleep 600

# Script lines of the Books and PDFs walks, written into $SCRIPT; shots are
# named after $NAME in $SCRATCH. Sourced by the documents' window tests.
# shot WHAT [SECONDS]: the window wide, then at 400 x 800 (SECONDS of running
# freely after each size, for page pictures to be drawn at the new width).
shot() {
  local wait=${2:-0}
  { echo "frames 3"
    [ "$wait" = 0 ] || echo "idle $wait"
    echo "frames 2"
    echo "shot $SCRATCH/$NAME-$1-wide.ppm"
    echo "size 400 800"
    echo "frames 5"
    [ "$wait" = 0 ] || echo "idle $wait"
    echo "frames 2"
    echo "shot $SCRATCH/$NAME-$1-narrow.ppm"
    echo "size 1280 820"
    echo "frames 5"
  } >> "$SCRIPT"
}
say() { printf '%s\n' "$@" >> "$SCRIPT"; }

# A fresh data folder with its settings and an empty store.
make_data() {
  local data=$1 lang=$2 more=$3
  mkdir -p "$data"
  write_settings "$data" "$lang" "$more"
  echo '{"format": 1, "collections": {}}' > "$data/data.json"
}
# open_path SHOWN PATH: "Open" on the library home, a click on the dialog's
# file field where SHOWN is drawn (its hint when empty, or what was typed
# before), PATH typed over it, and Enter.
open_path() {
  say "clicktext =Open" "frames 3" "clicktext ${1:-/home/you/Documents/lecture.pdf}"
  say "key CtrlA" "type $2" "key Enter"
}

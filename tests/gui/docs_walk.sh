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

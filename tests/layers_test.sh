# Checks that project includes only point down the layers:
# core/ -> ui/ -> app/ -> feature folders -> app/shell/.
# A file may include its own folder and the layers below it. A feature folder
# may include another feature's model headers (those that reach neither ui/,
# app/ nor ImGui), as long as the feature folders form no circle.
# Usage: layers_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2

# Layer of a path below the source folder: "core", "ui", "app", "shell" or the
# feature folder's name.
layer() {
  case "$1" in
    app/shell/*) echo shell ;;
    *) echo "${1%%/*}" ;;
  esac
}

# The library a path belongs to in the circle check: the nearest folder with
# a CMakeLists.txt of its own, with "/screens" for a feature's screens.
node() {
  local dir=${1%/*}
  while [ "$dir" != "${dir%/*}" ] && [ ! -f "$dir/CMakeLists.txt" ]; do dir=${dir%/*}; done
  case "$1" in */screens/*) dir="${dir%/screens}/screens" ;; esac
  echo "$dir"
}

rank() {
  case "$1" in
    core) echo 0 ;;
    ui) echo 1 ;;
    app) echo 2 ;;
    shell) echo 4 ;;
    *) echo 3 ;;
  esac
}

# A header that draws or needs the App: it includes ui/, app/ or ImGui.
is_screen_header() {
  grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](ui/|app/|imgui)' "$1"
}

bad=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  from=$(layer "$file")
  from_rank=$(rank "$from")
  while IFS= read -r target; do
    [ -d "$(dirname "$target")" ] || continue  # not a project header
    to=$(layer "$target")
    [ "$to" = "$from" ] && continue
    to_rank=$(rank "$to")
    if [ "$to_rank" = 3 ] && [ "$from_rank" = 3 ] && [ -f "$target" ]; then
      if is_screen_header "$target"; then
        echo "$file includes $target (a feature may use another feature's model, not its screens)"
        bad=1
      fi
      # A feature's screens, and a folder with a CMakeLists.txt of its own,
      # are libraries of their own: they count apart in the circle check.
      node_from=$(node "$file")
      node_to=$(node "$target")
      echo "$node_from $node_to" >>"$edges"
      continue
    fi
    if [ "$to_rank" -ge "$from_rank" ]; then
      echo "$file includes $target ($from may not include $to)"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(for dir in */; do
           dir=${dir%/}
           # The program's folders are those with a CMakeLists.txt, tests, benchmarks and fuzz targets aside.
           [ -f "$dir/CMakeLists.txt" ] && [ "$dir" != tests ] && [ "$dir" != bench ] && [ "$dir" != fuzz ] || continue
           find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \)
         done | sort)

if ! tsort "$edges" >/dev/null 2>&1; then
  echo "the feature folders include each other in a circle:"
  sort -u "$edges"
  bad=1
fi

[ "$bad" = 0 ] && echo "every include points down"
exit "$bad"

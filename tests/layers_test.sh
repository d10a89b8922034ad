# Checks that project includes only point down the layers:
# core/ -> ui/ -> app/ -> feature folders -> app/shell/.
# A file may include its own folder and the layers below it; a feature folder
# never includes another feature folder. Usage: layers_test.sh SOURCE_DIR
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

rank() {
  case "$1" in
    core) echo 0 ;;
    ui) echo 1 ;;
    app) echo 2 ;;
    shell) echo 4 ;;
    *) echo 3 ;;
  esac
}

bad=0
while IFS= read -r file; do
  from=$(layer "$file")
  from_rank=$(rank "$from")
  while IFS= read -r target; do
    [ -d "$(dirname "$target")" ] || continue  # not a project header
    to=$(layer "$target")
    [ "$to" = "$from" ] && continue
    to_rank=$(rank "$to")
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

[ "$bad" = 0 ] && echo "every include points down"
exit "$bad"

# Sourced by the "Other calendars" window tests: script steps written to
# $SCRIPT, shots named after the run $NAME.
say() { printf '%s\n' "$@" >> "$SCRIPT"; }
shot() { say "frames 3" "shot $SCRATCH/$NAME-$1.ppm"; }
# type_over FIELD_TEXT TEXT: the field showing FIELD_TEXT (its hint or its
# text) emptied and TEXT typed.
type_over() { say "clicktext =$1" "frames 2" "key CtrlA" "key Delete" "type $2" "frames 2"; }
# back LANG: the pages' "Back", which reads "Go back" in Arabic, drawn as its
# translation.
back() {
  if [ "${1:-en}" = ar ]; then say "clicktext رجوع" "frames 3"; else say "clicktext Back" "frames 3"; fi
}

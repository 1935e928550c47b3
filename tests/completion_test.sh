#!/usr/bin/env bash
# Drives the bash completion of shufadd and shufadd_sweep through COMP_WORDS and COMP_CWORD as
# bash does, and checks what it offers: a table of command lines, file names in a folder of
# known files, and, against the command itself, every verb and every verb's options as
# --help lists them.
# Usage: completion_test.sh SHUFADD COMPLETION   (shufadd_sweep beside SHUFADD)
# Status 0 when every completion is as expected, 1 naming each that is not.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SHUFADD COMPLETION" >&2; exit 2; }
bin="$(cd "$(dirname "$1")" && pwd)" || exit 1
shufadd="$bin/${1##*/}" alias="$bin/shufadd_sweep"
source "$(dirname "$0")/help_options.sh"
source "$2" || { echo "FAIL: cannot source $2"; exit 1; }
# Every completion is made in a folder of known files, so that file names offered are known.
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
touch "$folder/alpha.json" "$folder/alpha.svg" "$folder/beta rows.csv"
mkdir "$folder/archive"
cd "$folder" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Prints what completing the last word of command line $1 offers, sorted, on one line. The
# line is split into words at spaces, as bash splits it (bash also splits at "=": write
# --json=x as "--json = x"); a line ending in a space completes a new, empty word.
completions_of() {
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$1 COMP_POINT=${#1}
  local function_name=${completion_function[${COMP_WORDS[0]##*/}]-}
  [ -n "$function_name" ] || { echo "(no completion for ${COMP_WORDS[0]##*/})"; return; }
  COMPREPLY=()
  "$function_name" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

# The function complete -F registered for each name, as bash would call it.
declare -A completion_function
for name in shufadd shufadd_sweep; do
  completion_function[$name]="$(complete -p "$name" 2>/dev/null | sed -n 's/.*-F \([^ ]*\).*/\1/p')"
done

# Checks that completing command line $1 offers exactly $2 (sorted words, one space apart).
expect() {
  local got
  got="$(completions_of "$1")"
  [ "$got" = "$2" ] || fail "\"$1<TAB>\" offers \"$got\", expected \"$2\""
}

# Command line | what completing its last word offers.
cases=(
  "shufadd sw|sweep"
  "shufadd m|merge model"
  "shufadd --v|--version"
  "shufadd sweep --che|--checkpoint --checkpoint-every"
  "shufadd sweep --resume-|--resume-or-start"
  "shufadd sweep --progress |always auto never"
  "shufadd sweep --progress = n|never"
  "shufadd sweep --threads |"
  "shufadd sweep --from -5 --to |"
  "shufadd merge --|--help --json --svg"
  "shufadd model st|strict"
  "shufadd model r|rcp- relaxed"
  "shufadd model --describe s|strict"
  "shufadd model strict |"
  "shufadd model strict -5 |"
  "shufadd model strict -|--describe --help --scaling --tree"
  "shufadd model --tree alpha.json |"
  "shufadd model --tree = alpha.json -5 |"
  "shufadd model --scaling |div rcp"
  "shufadd explain --scaling = r|rcp"
  "shufadd explain --print|--print-seeds"
  "shufadd explain --timeout |"
  "shufadd help |explain merge model reveal sweep"
  "shufadd help mo|model"
  "shufadd help model |"
  "shufadd bogus --|"
  "shufadd_sweep |explain merge model reveal"
  "shufadd_sweep --res|--resume --resume-or-start"
  "shufadd_sweep --ver|--version"
  "shufadd_sweep --all --sh|--shard"
  "shufadd_sweep merge --s|--svg"
  "shufadd_sweep model r|rcp- relaxed"
  "shufadd_sweep explain --e|--emulator"
  "/opt/bin/shufadd_sweep --progress a|always auto"
)
for case in "${cases[@]}"; do
  expect "${case%%|*}" "${case#*|}"
done

# File names: in the folder of known files.
file_cases=(
  "shufadd sweep --json al|alpha.json alpha.svg"
  "shufadd sweep --json = al|alpha.json alpha.svg"
  "shufadd sweep --checkpoint ar|archive"
  "shufadd merge a|alpha.json alpha.svg archive"
  "shufadd merge alpha.json al|alpha.json alpha.svg"
  "shufadd explain --lines b|beta rows.csv"
  "shufadd model --tree al|alpha.json alpha.svg"
  "shufadd explain --tree alpha.json --scaling div al|alpha.json alpha.svg"
  "shufadd sweep --lines b|beta rows.csv"
  "shufadd explain ./al|./alpha.json ./alpha.svg"
  "shufadd_sweep --resume be|beta rows.csv"
)
for case in "${file_cases[@]}"; do
  expect "${case%%|*}" "${case#*|}"
done

# Every option --help shows with a value: file names after those whose value is a FILE, and
# none after the others (a seed, a count, a command, a time).
# Prints "OPTION VALUE" for each option "COMMAND... --help" lists with a value in capitals.
options_with_values() {
  "$@" --help | awk '/^Options:$/ { listed = 1; next }
                     listed && /^$/ { exit }
                     listed && /^  --/ && $2 ~ /^[A-Z][A-Z\/:]*$/ { print $1, $2 }'
}
value_options=0
for verb in $(help_verbs "$shufadd"); do
  while read -r option value; do
    value_options=$((value_options + 1))
    if [ "$value" = FILE ]; then
      expect "shufadd $verb $option alpha.j" "alpha.json"
    else
      expect "shufadd $verb $option alpha.j" ""
    fi
  done < <(options_with_values "$shufadd" "$verb")
done

# Against the command: the verbs and every verb's long options, as --help lists them.
verbs="$(help_verbs "$shufadd" | LC_ALL=C sort | paste -sd ' ')"
[ -n "$verbs" ] || fail "shufadd --help lists no verbs"
expect "shufadd " "$verbs"
# Prints the long options of "COMMAND... --help", sorted, on one line.
long_options() { help_options "$@" | grep -e '^--' | LC_ALL=C sort | paste -sd ' '; }
expect "shufadd --" "$(long_options "$shufadd")"
expect "shufadd_sweep --" "$(long_options "$alias")"
for verb in $verbs; do
  expect "shufadd $verb --" "$(long_options "$shufadd" "$verb")"
done
alias_verbs="$(help_verbs "$alias" | LC_ALL=C sort | paste -sd ' ')"
expect "shufadd_sweep " "$alias_verbs"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "completion: ${#cases[@]} command lines, ${#file_cases[@]} with file names, the values of $value_options options," \
  "and the options of $(wc -w <<<"$verbs") verbs as --help lists them"

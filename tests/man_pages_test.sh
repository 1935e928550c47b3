#!/usr/bin/env bash
# Checks the generated manual pages against the shufadd command: each verb --help lists has a
# page, every option a verb's --help lists is documented on its page and every option the page
# documents is listed, shufadd(1) names every verb, the pages carry the command's version and
# a date, no @NAME@ of a template is left, each renders without a warning, and man finds the
# pages the package installs.
# Usage: man_pages_test.sh SHUFADD MANDIR   (MANDIR holds the generated man1/ folder)
# Status 0 when all hold, 1 naming each that does not, 77 (skipped) without groff and man.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SHUFADD MANDIR" >&2; exit 2; }
shufadd=$1
mandir="$(cd "$2" && pwd)" || exit 1
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
source "$(dirname "$0")/help_options.sh"
for tool in groff man; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool here (Debian: man-db)"; exit 77; }
done
# The pages man -w must find, as the package installs them.
installed_names=(shufadd shufadd-sweep shufadd-merge shufadd-model shufadd-explain shufadd_sweep
  shufadd_plain shufadd_unrolled shufadd_relaxed)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Prints the option names documented in the OPTIONS section of page $1, sorted: those on the
# tag line after each .TP (.B \-\-name, .BI \-\-name " ARG", .BR \-h ", " \-\-help).
page_options() {
  awk '/^\.SH / { in_options = ($2 == "OPTIONS"); next }
       in_options && /^\.TP/ { tag = 1; next }
       in_options && tag { print; tag = 0 }' "$1" |
    sed 's/\\-/-/g' | grep -oE '(^|[ "])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[ "]//' | LC_ALL=C sort -u
}

# Checks that page $1 documents exactly the options "shufadd $2 --help" lists ($2 empty: the
# command's own).
check_options() {
  local page=$1 verb=$2 listed documented
  listed="$(help_options "$shufadd" $verb)"
  documented="$(page_options "$page")"
  [ -n "$listed" ] || fail "shufadd $verb --help lists no options"
  while IFS= read -r difference; do
    [ -n "$difference" ] && fail "${page##*/}: $difference"
  done < <(list_differences "$listed" "$documented" "shufadd $verb --help" "the page")
}

mapfile -t verbs < <(help_verbs "$shufadd")
[ ${#verbs[@]} -gt 0 ] || fail "shufadd --help lists no verbs"
check_options "$mandir/man1/shufadd.1" ""
for verb in "${verbs[@]}"; do
  [ "$verb" = help ] && continue  # documented on shufadd(1)
  page="$mandir/man1/shufadd-$verb.1"
  if [ ! -f "$page" ]; then
    fail "the verb $verb has no page: write docs/man/shufadd-$verb.1.in and list it in docs/CMakeLists.txt"
    continue
  fi
  check_options "$page" "$verb"
  grep -q "^\.BR shufadd\\\\-$verb (1)" "$mandir/man1/shufadd.1" || fail "shufadd.1 does not refer to shufadd-$verb(1)"
done

# Every page: the version the command prints, a date, nothing of a template left.
version="$("$shufadd" --version)"
for page in "$mandir"/man1/*.1; do
  name=${page##*/}
  if grep -q '^\.so ' "$page"; then continue; fi
  heading="$(awk '/^\.TH / { print; exit }' "$page")"
  [[ $heading =~ \"([0-9]{4}-[0-9]{2}-[0-9]{2})\"\ \"(shufadd [^\"]*)\" ]] ||
    { fail "$name: .TH has no date and version: $heading"; continue; }
  [ "${BASH_REMATCH[2]}" = "$version" ] || fail "$name: .TH says ${BASH_REMATCH[2]}, shufadd --version says $version"
  if leftover="$(grep -n '@[A-Za-z_]*@' "$page")"; then fail "$name: a template's name is left: $leftover"; fi
done

# Every page renders, .so links followed, without a warning from groff or man.
for page in "$mandir"/man1/*.1; do
  name=${page##*/}
  warnings="$(cd "$mandir" && groff -man -Tutf8 -ww -z "man1/$name" 2>&1)"
  [ -z "$warnings" ] || fail "$name: groff warns: $warnings"
  text="$(cd "$mandir" && MANWIDTH=80 man --warnings -l "man1/$name" 2>"$errors")"
  [ -s "$errors" ] && fail "$name: man -l warns: $(cat "$errors")"
  [[ $text == *NAME* ]] || fail "$name: man -l shows no NAME section"
done
for name in "${installed_names[@]}"; do
  man -M "$mandir" -w "$name" >/dev/null 2>&1 || fail "man -M $mandir -w $name finds no page"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "manual pages: ${#verbs[@]} verbs (help on shufadd(1)), options as --help lists them, $(ls "$mandir"/man1/*.1 | wc -l) pages render"

# What the shufadd command's --help lists, for the tests that hold the manual pages and the
# bash completion to it. Sourced by man_pages_test.sh and completion_test.sh.

# Prints the verbs "COMMAND --help" lists, one a line, in its order (help among them).
help_verbs() {
  "$@" --help | awk '/^(Subcommands|Verbs):$/ { listed = 1; next }
                     listed && /^$/ { exit }
                     listed && /^  [a-z]/ { print $1 }'
}

# Prints the option names "COMMAND... --help" lists (-h and --help apart), one a line, sorted.
help_options() {
  "$@" --help | awk '/^Options:$/ { listed = 1; next }
                     listed && /^$/ { exit }
                     listed && /^  -/ { n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }' |
    LC_ALL=C sort
}

# Prints the lines of the sorted lists $1 and $2 that only one holds, as "only in NAME1: X" or
# "only in NAME2: X", with the names $3 and $4; prints nothing if they are equal.
list_differences() {
  LC_ALL=C comm -3 <(printf '%s\n' "$1") <(printf '%s\n' "$2") |
    awk -v a="$3" -v b="$4" '/^\t/ { sub(/^\t/, ""); print "only in " b ": " $0; next } { print "only in " a ": " $0 }'
}

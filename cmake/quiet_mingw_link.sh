#!/usr/bin/env bash
# Links a Windows test program whose objects clang compiled. GNU ld warns,
# for every such program, that a few read-only constants shared between
# objects (the typeinfo of standard exceptions in libstdc++, inline constant
# arrays) have another size in clang's objects than in g++'s: the copies
# hold the same bytes and ld keeps one, the sizes differ in padding. Those
# lines are dropped; every other message and the link's status are kept.
#
#   quiet_mingw_link.sh <link command...>
errors=$(mktemp)
"$@" 2>"$errors"
status=$?
grep -v 'duplicate section `\.rdata\$.*has different size' "$errors" >&2
rm -f "$errors"
exit $status

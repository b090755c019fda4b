#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs before the first build; a second
# run only checks and returns.
#
#   scripts/setup.sh [TRIPLE...]   the libraries of the given mingw-w64
#                                  triples (default: both; "none": none)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup_packages.sh"
triples=("$@")
[[ ${#triples[@]} -gt 0 ]] || triples=(x86_64-w64-mingw32 i686-w64-mingw32)
# The triples build side by side: most of a library's build is a configure
# script on one processor, so two of them keep a small machine busy.
pids=()
for triple in "${triples[@]}"; do
    [[ $triple == none ]] && continue
    (
        set -o pipefail
        "$root/scripts/setup_deps.sh" "$triple" "$root/build/deps/$triple" 2>&1 | sed -u "s/^/$triple: /"
    ) &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status

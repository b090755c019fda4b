#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs before the first build; a second
# run only checks and returns.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup_packages.sh"
for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
    "$root/scripts/setup_deps.sh" "$triple" "$root/build/deps/$triple"
done

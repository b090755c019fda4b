#!/usr/bin/env bash
# Runs one stage of a build with its output in a log: prints one line for
# the stage, and the end of the log only when it fails.
#   scripts/quiet_build.sh "building the engine" LOGFILE command args...
set -uo pipefail
label=$1
log=$2
shift 2
mkdir -p "$(dirname "$log")"
start=$SECONDS
printf '%s ... ' "$label"
if "$@" >"$log" 2>&1; then
    echo "done ($((SECONDS - start)) s)"
    exit 0
fi
status=$?
echo "FAILED"
tail -n 40 "$log" | sed 's/^/    /'
echo "(the whole output is in $log)"
exit "$status"

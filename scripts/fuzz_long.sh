#!/usr/bin/env bash
# Runs every fuzz target of BUILD/fuzz for TIME seconds, JOBS at a time, each
# from its corpus, its seeds and its dictionary, then prints one table:
# target, inputs run, inputs a second, edges and features reached, corpus
# size, findings (crash, leak, timeout and out-of-memory reproducers, kept in
# BUILD/fuzz/findings/<target>/). When BUILD/fuzzcov holds the coverage build,
# the corpora are replayed through it and the line coverage of each reader
# file is printed as well.
#   scripts/fuzz_long.sh [BUILD] [TIME] [JOBS]      (TIME 0: the table of the last run)
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
time=${2:-600}
jobs=${3:-$(nproc)}
list=$build/fuzz/fuzzers.list
[[ -f $list ]] || { echo "fuzz_long: no $list: run make fuzz first" >&2; exit 1; }
logs=$build/fuzz/long-logs
findings=$build/fuzz/findings
mkdir -p "$logs"

run_one() {
    local name=$1 binary=$2 dictionary=$3 corpus=$4
    shift 4
    mkdir -p "$corpus" "$findings/$name"
    ASAN_OPTIONS=detect_leaks=1 /usr/bin/time -f '%U %S' -o "$logs/$name.cpu" "$binary" -max_total_time="$time" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb=1024 -print_final_stats=1 -dict="$dictionary" \
        -artifact_prefix="$findings/$name/" "$corpus" "$@" >"$logs/$name.log" 2>&1
}

echo "fuzz_long: $(wc -l <"$list") targets, ${time} s each, $jobs at a time"
running=0
# TIME 0 only reports on the last run's logs and corpora.
((time > 0)) && while read -r name binary dictionary corpus seeds; do
    run_one "$name" "$binary" "$dictionary" "$corpus" $seeds &
    running=$((running + 1))
    if ((running >= jobs)); then
        wait -n
        running=$((running - 1))
    fi
done <"$list"
wait

status=0
# inputs/cpu-s: inputs a second of the target's own processor time, which
# does not depend on how busy the machine was.
printf '\n%-24s %12s %8s %12s %8s %8s %18s %8s\n' target inputs "exec/s" "inputs/cpu-s" edges features corpus findings
while read -r name binary dictionary corpus seeds; do
    log=$logs/$name.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    cpu=$(tail -n 1 "$logs/$name.cpu" 2>/dev/null | awk '{ printf "%.1f", $1 + $2 }')
    per_cpu=$(awk -v r="${runs:-0}" -v c="${cpu:-0}" 'BEGIN { if (c > 0) printf "%d", r / c; else print "?" }')
    files=$(find "$corpus" -type f | wc -l)
    bytes=$(du -sk "$corpus" | cut -f1)
    found=$(find "$findings/$name" -type f | wc -l)
    ((found == 0)) || status=1
    printf '%-24s %12s %8s %12s %8s %8s %18s %8s\n' "$name" "${runs:-?}" "${rate:-?}" "$per_cpu" "${edges:-?}" "${features:-?}" \
        "$files files ${bytes}K" "$found"
done <"$list"

coverage=$build/fuzzcov/tests/fuzz
if [[ -d $coverage ]] && command -v llvm-profdata >/dev/null && command -v llvm-cov >/dev/null; then
    profiles=$build/fuzzcov/profiles
    rm -rf "$profiles"
    mkdir -p "$profiles"
    objects=()
    while read -r name binary dictionary corpus seeds; do
        [[ -x $coverage/$name ]] || continue
        LLVM_PROFILE_FILE="$profiles/$name-%p.profraw" "$coverage/$name" -runs=0 "$corpus" $seeds >/dev/null 2>&1
        objects+=(-object "$coverage/$name")
    done <"$list"
    llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
    echo
    echo "Line coverage of the readers from the corpora:"
    # The readers and what they feed, one line each.
    readers=()
    for pattern in core/compiled_data/compiled_data_*.cpp core/compiled_data/system_boot.cpp core/files/pack_archive.cpp core/files/appended_package.cpp \
        core/startup/user_settings.cpp core/files/resource_locator.cpp script/script_loader.cpp script/task_runner.cpp \
        script/script_task.cpp script/expression.cpp script/arguments.cpp script/variables.cpp \
        script/assign_command.cpp script/declare_commands.cpp script/block_commands.cpp script/call_commands.cpp \
        script/jump_command.cpp script/wait_command.cpp script/predecode/planned_instructions.cpp script/predecode/planned_instructions.h \
        script/predecode/argument_plans.cpp \
        image/readers/*.cpp image/image_sets/image_set_file.cpp image/image_sets/image_set_table.cpp \
        image/image_sets/image_set_scramble.cpp sound/stream/*.cpp script/save_data/save_loader.cpp \
        script/save_data/save_format.cpp script/save_data/saved_layer_image.cpp script/text_files/text_file_scan.cpp \
        script/commands/call_stack_text.cpp \
        tools/vtpack/*.cpp tools/vtasm/*.cpp standins/*/*.cpp \
        image/kernels_plain.cpp image/kernels_sse.cpp image/kernels_sse_scalar.cpp image/blend_kernels.cpp; do
        for file in "$root"/$pattern; do [[ -f $file ]] && readers+=("${file#"$root"/}"); done
    done
    # The report is filtered here rather than by naming the files to
    # llvm-cov: a build through a compiler cache records the sources by
    # relative paths, which absolute names do not match.
    llvm-cov report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" 2>/dev/null |
        awk -v root="$root/" -v list="${readers[*]}" '
            BEGIN { n = split(list, r, " "); for (i = 1; i <= n; i++) want[r[i]] = 1 }
            NR > 2 && $1 != "" && $1 !~ /^-+$/ {
                f = $1
                if (index(f, root) == 1) f = substr(f, length(root) + 1)
                if (f in want) printf "  %-52s %8s of %6s lines\n", f, $10, $8
            }'
fi
exit $status

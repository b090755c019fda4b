#!/usr/bin/env bash
# Packing side by side: vtpack (the optimised build) against `tar | gzip -9`
# on the same 100 MB, once incompressible and once text, each as 100 files
# of 1 MB and as one file of 100 MB. Both read the same files, warm in the
# page cache (one untimed run first), and write beside them; the run of
# median wall time out of three is printed with the processor time it took,
# which tells a loaded machine (where a few threads' share of the processors
# is all vtpack gets) from an idle one.
#
#   bench/pack_vs_tar_gzip.sh [VTPACK] [WORK_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vtpack=${1:-$root/build/tools/tools/vtpack}
work=${2:-$(mktemp -d)}
[[ -x $vtpack ]] || { echo "no $vtpack: run 'make tools'" >&2; exit 1; }
mb=100
mkdir -p "$work"

make_data() {
    local kind=$1 dir=$work/$1
    [[ -d $dir ]] && return
    mkdir -p "$dir/many" "$dir/one"
    if [[ $kind == noise ]]; then
        head -c $((mb << 20)) /dev/urandom >"$dir/one/data.bin"
    else
        # Sources and documents of this repository, repeated to the size.
        find "$root" -path "$root/build" -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.md' \) -print0 |
            sort -z | xargs -0 cat >"$work/corpus.txt"
        while [[ $(stat -c %s "$dir/one/data.bin" 2>/dev/null || echo 0) -lt $((mb << 20)) ]]; do
            cat "$work/corpus.txt" >>"$dir/one/data.bin"
        done
        truncate -s $((mb << 20)) "$dir/one/data.bin"
    fi
    split -b 1M -d -a 3 "$dir/one/data.bin" "$dir/many/part"
}

# The run of median wall time out of three: "wall cpu", cpu being user and
# system time of every process of the run (vtpack's threads; tar and gzip).
median_of_three() {
    local runs=() TIMEFORMAT='%R %U %S'
    for _ in 1 2 3; do
        runs+=("$({ time "$@" >/dev/null 2>&1; } 2>&1 | awk '{printf "%.2f %.2f", $1, $2 + $3}')")
    done
    printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
}

printf '%-8s %-12s %9s %9s %10s %10s %9s %10s %9s\n' data files vtpack_s vtpack_cpu tar_gzip_s gzip_cpu speed-up vtpack_MB gzip_MB
for kind in noise text; do
    make_data "$kind"
    for shape in many one; do
        dir=$work/$kind/$shape
        "$vtpack" -q "$work/out.vpf" "$dir"               # warm-up
        tar -C "$dir" -cf - . | gzip -9 >"$work/out.tgz"
        read -r v vc < <(median_of_three "$vtpack" -q "$work/out.vpf" "$dir")
        read -r t tc < <(median_of_three bash -c "tar -C '$dir' -cf - . | gzip -9 >'$work/out.tgz'")
        printf '%-8s %-12s %9.2f %10.2f %10.2f %9.2f %8.1fx %10.1f %9.1f\n' "$kind" \
            "$([[ $shape == many ]] && echo "100 x 1 MB" || echo "1 x 100 MB")" "$v" "$vc" "$t" "$tc" \
            "$(echo "$t / $v" | bc -l)" "$(echo "$(stat -c %s "$work/out.vpf") / 1048576" | bc -l)" \
            "$(echo "$(stat -c %s "$work/out.tgz") / 1048576" | bc -l)"
    done
done
echo "processors it may use (vtpack's default jobs): $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"

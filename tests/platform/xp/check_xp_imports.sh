#!/usr/bin/env bash
# The 32-bit engine starts on Windows XP: its executable and the helper
# libraries beside it must import nothing that XP lacks, and their headers
# must ask for no newer system. A function from a later system is looked up
# at run time instead (GetProcAddress). This build cannot run here, so it is
# inspected.
#
#   check_xp_imports.sh BIN_FOLDER [OBJDUMP]
#
# BIN_FOLDER holds the i686 vantor.exe and its DLLs (the E-mote pair in a
# folder below it). Exit status: 0 clean,
# 1 an import or a header XP cannot load, 77 no 32-bit build to inspect.
set -uo pipefail
bin=${1:?usage: check_xp_imports.sh BIN_FOLDER [OBJDUMP]}
objdump=${2:-i686-w64-mingw32-objdump}
list="$(dirname "${BASH_SOURCE[0]}")/windows_xp_lacks.txt"

if [[ ! -f $bin/vantor.exe ]]; then
    echo "no 32-bit engine in $bin: build it with 'make win32'"
    exit 77
fi
# Names XP lacks: "dll NAME" for a whole library, else a function name.
declare -A lacking_function lacking_dll
while read -r first second _; do
    [[ -z $first || $first == \#* ]] && continue
    if [[ $first == dll ]]; then
        lacking_dll[${second,,}]=1
    else
        lacking_function[$first]=1
    fi
done <"$list"
((${#lacking_function[@]} > 100)) || { echo "the list $list looks cut short"; exit 1; }

status=0
checked=0
# The engine and every DLL beside it or one folder down (the E-mote pair).
mapfile -t libraries < <(find "$bin" -maxdepth 2 -type f -iname '*.dll' | sort)
for file in "$bin"/vantor.exe "${libraries[@]}"; do
    name=$(basename "$file")
    dump=$("$objdump" -p "$file" 2>&1) || { echo "$name: $objdump failed: $dump"; status=1; continue; }
    grep -q 'file format pei-i386' <<<"$dump" || { echo "$name: not a 32-bit image"; status=1; continue; }
    checked=$((checked + 1))
    # The loader of XP refuses an image that asks for a newer system.
    for field in MajorOSystemVersion MajorSubsystemVersion; do
        minor=${field/Major/Minor}
        major_value=$(awk -v f="$field" '$1 == f { print $2 }' <<<"$dump")
        minor_value=$(awk -v f="$minor" '$1 == f { print $2 }' <<<"$dump")
        if [[ -z $major_value || -z $minor_value ]]; then
            echo "$name: no $field in the header"
            status=1
        elif ((major_value > 5 || (major_value == 5 && minor_value > 1))); then
            echo "$name: $field asks for $major_value.$minor_value, newer than XP's 5.1"
            status=1
        fi
    done
    # "DLL Name: X" opens each library's imports; "hint name" lines follow.
    while IFS=$'\t' read -r dll function; do
        if [[ -n ${lacking_dll[${dll,,}]:-} ]]; then
            echo "$name: imports $dll, which XP lacks"
            status=1
        elif [[ -n $function && -n ${lacking_function[$function]:-} ]]; then
            echo "$name: imports $function from $dll, which XP lacks"
            status=1
        fi
    done < <(awk '
        /^[ \t]*DLL Name:/ { dll = $3; print dll "\t"; next }
        /^[ \t]*vma:/ { next }
        dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print dll "\t" $3; next }
        /^$/ { dll = "" }
    ' <<<"$dump" | sort -u)
done
((checked > 0)) || { echo "nothing inspected in $bin"; exit 1; }
((status == 0)) && echo "$checked images import only what Windows XP has"
exit $status

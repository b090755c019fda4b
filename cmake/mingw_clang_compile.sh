#!/usr/bin/env bash
# Compiles one source of a Windows test program with clang for the same
# mingw-w64 target, over the same libstdc++ headers, where the build asked
# for mingw-w64's g++ (set as the compile launcher of the test folders).
# clang compiles the test programs in about 60% of g++'s time; the engine,
# its helper DLLs and every link stay with g++.
#
#   mingw_clang_compile.sh <triple> <c++ include dirs, ':'-separated> [ccache] <g++> <arguments...>
set -euo pipefail
triple=$1
IFS=':' read -r -a cxx_dirs <<<"$2"
shift 2
launcher=()
if [[ $(basename "$1") == ccache ]]; then
    launcher=("$1")
    shift
fi
tool=$1
shift
# C sources and resource scripts go to the tool the rule names.
if [[ $(basename "$tool") != *g++* ]]; then
    exec "${launcher[@]}" "$tool" "$@"
fi
flags=(--target="$triple" --sysroot="/usr/$triple" -nostdinc++
       # g++ for mingw-w64 keeps thread_local variables through emutls; the
       # objects must agree with the g++-built engine they link with.
       -femulated-tls)
for d in "${cxx_dirs[@]}"; do
    flags+=(-isystem "$d")
done
exec "${launcher[@]}" clang++ "${flags[@]}" "$@"

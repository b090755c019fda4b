#!/usr/bin/env bash
# Cross-builds vantor's third-party libraries as static libraries for one
# mingw-w64 target, from Debian 12's source packages, and writes
# <prefix>/vantor-deps.cmake with IMPORTED targets deps::* for them.
#
# Usage: scripts/setup_deps.sh <triple> <prefix>
#   triple: x86_64-w64-mingw32 or i686-w64-mingw32
#   prefix: install folder, e.g. build/deps/x86_64-w64-mingw32
#
# Idempotent: each library leaves a stamp in <prefix>/.stamps holding its
# source version, written only after a successful install; a library with a
# stamp is not built again. Sources are downloaded once into
# <prefix>/../src-cache (shared by both triples); builds happen in
# <prefix>/../build-<triple>/<library>, with one log per library there.
# Needs the packages of scripts/setup_packages.sh; root only to add the
# deb-src entry (/etc/apt/sources.list.d/vantor-src.sources) on first use.
set -euo pipefail

usage() { echo "usage: $0 <x86_64-w64-mingw32|i686-w64-mingw32> <prefix>" >&2; exit 2; }
(($# == 2)) || usage
triple=$1
case $triple in
    x86_64-w64-mingw32) cpu=x86_64 ;;
    i686-w64-mingw32) cpu=x86 ;;
    *) usage ;;
esac
prefix=$(realpath -m -- "$2")
top=$(dirname -- "$prefix")
cache=$top/src-cache
work=$top/build-$triple
stamps=$prefix/.stamps
sysroot=/usr/$triple
jobs=$(nproc)

# Library name, Debian source package, and a file the install must produce.
libs=(
    "libjpeg-turbo libjpeg-turbo lib/libjpeg.a"
    "libogg libogg lib/libogg.a"
    "libvorbis libvorbis lib/libvorbisfile.a"
    "libpng libpng1.6 lib/libpng16.a"
    "libwebp libwebp lib/libwebpdemux.a"
    "snappy snappy lib/libsnappy.a"
    "libtheora libtheora lib/libtheoradec.a"
)

# Debian source packages wanted only for their test pictures.
suite_sources=(giflib)

die() { echo "setup_deps: error: $*" >&2; exit 1; }

# ---------------------------------------------------------------- sources

apt_src_file=/etc/apt/sources.list.d/vantor-src.sources
apt_updated=0

have_deb_src() {
    grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources
}

# Adds deb-src entries mirroring the deb entries of debian.sources (same
# URIs, suites incl. security, components, keyring), unless some exist.
ensure_deb_src() {
    have_deb_src && return 0
    ((EUID == 0)) || die "no deb-src entry in apt's sources; run once as root to add $apt_src_file"
    local base=/etc/apt/sources.list.d/debian.sources
    {
        echo "# Added by vantor's scripts/setup_deps.sh: Debian source packages."
        if [[ -f $base ]]; then
            # Keep every stanza whose Types has "deb"; make it deb-src.
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
                     sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$base"
        else
            printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" \
                "Suites: bookworm bookworm-updates" "Components: main" \
                "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
                "Types: deb-src" "URIs: http://deb.debian.org/debian-security" \
                "Suites: bookworm-security" "Components: main" \
                "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
        fi
    } > "$apt_src_file.tmp"
    grep -q '^Types: deb-src' "$apt_src_file.tmp" || die "could not derive deb-src entries from $base"
    mv "$apt_src_file.tmp" "$apt_src_file"
    echo "setup_deps: added $apt_src_file"
    apt_update
}

apt_update() {
    ((apt_updated)) && return 0
    ((EUID == 0)) || die "apt's source lists need 'apt-get update' as root"
    apt-get update -q >> "$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; die "apt-get update failed"; }
    apt_updated=1
}

# Prints the versions apt knows for source package $1, newest first.
src_versions() {
    local v sorted=() i
    while read -r v; do
        [[ -n $v ]] || continue
        # Insertion sort by Debian version order; the lists are tiny.
        for ((i = 0; i < ${#sorted[@]}; i++)); do
            [[ $v == "${sorted[i]}" ]] && continue 2
            if dpkg --compare-versions "$v" gt "${sorted[i]}"; then
                sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
                continue 2
            fi
        done
        sorted+=("$v")
    done < <(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p')
    ((${#sorted[@]})) && printf '%s\n' "${sorted[@]}"
    return 0
}

# Sets fetched_dsc to the path of the cached .dsc of source package $1,
# downloading it first if the cache has none. Tries each version apt lists, newest first,
# each download alone (a 404 on one version must not stop the others).
fetch_source() {
    local src=$1 dsc v tmp f
    dsc=$(cached_dsc "$src")
    if [[ -z $dsc ]]; then
        exec 9> "$cache/.lock"
        flock 9 # the other triple may be downloading into the same cache
        dsc=$(cached_dsc "$src")
        if [[ -z $dsc ]]; then
            ensure_deb_src
            local versions
            versions=$(src_versions "$src")
            if [[ -z $versions ]]; then
                apt_update
                versions=$(src_versions "$src")
            fi
            [[ -n $versions ]] || die "apt knows no source package $src"
            for v in $versions; do
                tmp=$(mktemp -d "$cache/.download.XXXXXX")
                if (cd "$tmp" && apt-get source --download-only -q "$src=$v") >> "$work/apt.log" 2>&1; then
                    # The .dsc last: the other triple takes a cached .dsc
                    # without the lock, as a sign that its files are all there.
                    for f in "$tmp"/*; do
                        [[ $f == *.dsc ]] || mv "$f" "$cache"/
                    done
                    mv "$tmp"/*.dsc "$cache"/
                    rm -rf "$tmp"
                    break
                fi
                rm -rf "$tmp"
                echo "setup_deps: $src $v could not be downloaded, trying an older version" >&2
            done
            dsc=$(cached_dsc "$src")
        fi
        exec 9>&-
    fi
    [[ -n $dsc ]] || die "could not download any version of source package $src (see $work/apt.log)"
    fetched_dsc=$dsc
}

# Prints the newest .dsc of source package $1 in the cache, or nothing.
cached_dsc() {
    local f best='' bestv='' v
    for f in "$cache/$1"_*.dsc; do
        [[ -f $f ]] || continue
        v=$(dsc_version "$f")
        if [[ -z $best ]] || dpkg --compare-versions "$v" gt "$bestv"; then
            best=$f bestv=$v
        fi
    done
    echo "$best"
}

dsc_version() { sed -n 's/^Version: //p' "$1" | head -n 1; }

# ---------------------------------------------------------------- builds

cmake_toolchain=$work/toolchain.cmake

write_toolchain() {
    cat > "$cmake_toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $cpu)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_AR /usr/bin/$triple-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/$triple-ranlib CACHE FILEPATH "")
set(CMAKE_ASM_NASM_COMPILER /usr/bin/nasm)
set(CMAKE_FIND_ROOT_PATH $sysroot $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# Configures the CMake project in ./src (the current folder is the library's
# build folder) into ./build, with extra arguments "$@".
cmake_configure() {
    cmake -S src -B build -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$cmake_toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX:PATH="$prefix" \
        -DCMAKE_INSTALL_LIBDIR:PATH=lib \
        -DCMAKE_INSTALL_INCLUDEDIR:PATH=include \
        -DCMAKE_PREFIX_PATH:PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF \
        "$@"
}

# Configures, builds and installs the CMake project in ./src.
cmake_build() {
    cmake_configure "$@"
    cmake --build build -j "$jobs"
    cmake --install build
}

# Installs files $2... into folder $prefix/$1.
install_files() {
    local dir=$prefix/$1
    shift
    install -d "$dir"
    install -m 644 "$@" "$dir/"
}

# Only the library and its headers: the command-line tools it also builds are
# a quarter of its compile on the set-up's critical path.
build_libjpeg-turbo() {
    cmake_configure -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_JPEG8=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
    cmake --build build -j "$jobs" --target jpeg-static
    install -d "$prefix/lib"
    install -m 644 build/libjpeg.a "$prefix/lib/libjpeg.a"
    install_files include build/jconfig.h src/jerror.h src/jmorecfg.h src/jpeglib.h
}

build_libogg() {
    cmake_build -DINSTALL_DOCS=OFF
}

build_libvorbis() {
    cmake_build -DOGG_ROOT="$prefix"
}

build_libpng() {
    cmake_build -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
        -DZLIB_USE_STATIC_LIBS=ON \
        -DZLIB_LIBRARY:FILEPATH="$sysroot/lib/libz.a" \
        -DZLIB_INCLUDE_DIR:PATH="$sysroot/include"
}

build_libwebp() {
    local tool opts=()
    for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO \
                WEBPMUX EXTRAS WEBP_JS; do
        opts+=("-DWEBP_BUILD_$tool=OFF")
    done
    # The engine links the full library and the demuxer; the decode-only
    # library would compile the decoder a second time.
    cmake_configure "${opts[@]}" -DWEBP_BUILD_LIBWEBPMUX=OFF
    cmake --build build -j "$jobs" --target webp webpdemux
    local libs=(build/libwebp.a build/libwebpdemux.a)
    if [[ -f build/libsharpyuv.a ]]; then libs+=(build/libsharpyuv.a); fi
    install_files lib "${libs[@]}"
    install_files include/webp src/src/webp/decode.h src/src/webp/demux.h src/src/webp/encode.h \
        src/src/webp/mux_types.h src/src/webp/types.h
}

build_snappy() {
    # Debian's patches add a second target (snappy-static) writing the same
    # libsnappy.a as the main one, which Ninja rejects, and reversing that
    # patch does not apply cleanly. So skip each command whose first
    # argument is snappy-static (up to its balanced closing parenthesis) and
    # drop the name from install().
    awk '
        !depth && /^[ \t]*[A-Za-z_]+\([ \t]*snappy-static([ \t]|$)/ { depth = 0; skipping = 1 }
        skipping {
            depth += gsub(/\(/, "(") - gsub(/\)/, ")")
            if (depth <= 0) { skipping = 0; depth = 0 }
            next
        }
        { sub(/[ \t]+snappy-static/, ""); print }
    ' src/CMakeLists.txt > src/CMakeLists.txt.new
    mv src/CMakeLists.txt.new src/CMakeLists.txt
    ! grep -n 'snappy-static' src/CMakeLists.txt || { echo "snappy-static still referenced"; return 1; }
    cmake_build -DSNAPPY_BUILD_TESTS=OFF -DSNAPPY_BUILD_BENCHMARKS=OFF \
        -DSNAPPY_INSTALL=ON
}

build_libtheora() {
    cd src
    # The shipped configure is used as is (autoreconf fails on this tree).
    PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH='' \
    ./configure --host="$triple" --prefix="$prefix" \
        --disable-shared --enable-static \
        --disable-examples --disable-oggtest --disable-vorbistest \
        --disable-sdltest --disable-spec \
        --with-ogg="$prefix" --with-ogg-includes="$prefix/include" \
        --with-ogg-libraries="$prefix/lib" \
        CC="$triple-gcc-posix" AR="$triple-ar" RANLIB="$triple-ranlib" \
        CFLAGS="-O2"
    # Only the decoder and encoder libraries and the headers: doc/ needs
    # files Debian removed, and the combined libtheora compiles both again.
    make -C lib -j "$jobs" libtheoradec.la libtheoraenc.la
    install_files lib lib/.libs/libtheoradec.a lib/.libs/libtheoraenc.a
    make -C include install
}

# Builds library $1 from source package $2; returns non-zero on failure.
build_one() {
    local name=$1 src=$2 dsc=$3
    rm -rf "${work:?}/$name"
    mkdir -p "$work/$name"
    cd "$work/$name"
    dpkg-source -x "$dsc" src
    "build_$name"
}

# ---------------------------------------------------------------- cmake file

# Writes $prefix/vantor-deps.cmake (only when its text changes, so that a
# CMake project including it does not reconfigure for nothing).
write_cmake_file() {
    local out=$prefix/vantor-deps.cmake sharpyuv=''
    [[ -f $prefix/lib/libsharpyuv.a ]] && sharpyuv=1
    {
        cat <<EOF
# Generated by scripts/setup_deps.sh for $triple: static IMPORTED targets of
# vantor's third-party libraries. Usage: include(<this file>).
if(TARGET deps::zlib)
  return()
endif()
get_filename_component(_vantor_deps "\${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)

function(_vantor_dep target lib_path include_dir)
  add_library(\${target} STATIC IMPORTED GLOBAL)
  set_target_properties(\${target} PROPERTIES
    IMPORTED_LOCATION "\${lib_path}"
    INTERFACE_INCLUDE_DIRECTORIES "\${include_dir}"
    INTERFACE_LINK_LIBRARIES "\${ARGN}")
endfunction()

_vantor_dep(deps::zlib "$sysroot/lib/libz.a" "$sysroot/include")
_vantor_dep(deps::jpeg "\${_vantor_deps}/lib/libjpeg.a" "\${_vantor_deps}/include")
_vantor_dep(deps::ogg "\${_vantor_deps}/lib/libogg.a" "\${_vantor_deps}/include")
_vantor_dep(deps::vorbis "\${_vantor_deps}/lib/libvorbis.a" "\${_vantor_deps}/include" deps::ogg)
_vantor_dep(deps::vorbisfile "\${_vantor_deps}/lib/libvorbisfile.a" "\${_vantor_deps}/include" deps::vorbis)
_vantor_dep(deps::vorbisenc "\${_vantor_deps}/lib/libvorbisenc.a" "\${_vantor_deps}/include" deps::vorbis)
_vantor_dep(deps::png "\${_vantor_deps}/lib/libpng16.a" "\${_vantor_deps}/include" deps::zlib)
EOF
        if [[ -n $sharpyuv ]]; then
            cat <<EOF
_vantor_dep(deps::sharpyuv "\${_vantor_deps}/lib/libsharpyuv.a" "\${_vantor_deps}/include")
_vantor_dep(deps::webp "\${_vantor_deps}/lib/libwebp.a" "\${_vantor_deps}/include" deps::sharpyuv)
EOF
        else
            echo "_vantor_dep(deps::webp \"\${_vantor_deps}/lib/libwebp.a\" \"\${_vantor_deps}/include\")"
        fi
        cat <<EOF
_vantor_dep(deps::webpdemux "\${_vantor_deps}/lib/libwebpdemux.a" "\${_vantor_deps}/include" deps::webp)
_vantor_dep(deps::snappy "\${_vantor_deps}/lib/libsnappy.a" "\${_vantor_deps}/include")
set_target_properties(deps::snappy PROPERTIES IMPORTED_LINK_INTERFACE_LANGUAGES CXX)
_vantor_dep(deps::theoradec "\${_vantor_deps}/lib/libtheoradec.a" "\${_vantor_deps}/include" deps::ogg)
_vantor_dep(deps::theoraenc "\${_vantor_deps}/lib/libtheoraenc.a" "\${_vantor_deps}/include" deps::theoradec)
unset(_vantor_deps)
EOF
    } > "$out.tmp"
    if cmp -s "$out.tmp" "$out"; then rm -f "$out.tmp"; else mv "$out.tmp" "$out"; fi
}

# ---------------------------------------------------------------- main

for tool in "$triple-gcc-posix" "$triple-g++-posix" nasm cmake ninja make dpkg-source; do
    command -v "$tool" > /dev/null || die "$tool not found: run scripts/setup_packages.sh"
done
[[ -f $sysroot/lib/libz.a ]] || die "$sysroot/lib/libz.a not found: run scripts/setup_packages.sh"

mkdir -p "$prefix/include" "$prefix/lib" "$stamps" "$cache" "$work"
write_toolchain

failed=0
present=0
for entry in "${libs[@]}"; do
    read -r name src product <<< "$entry"
    if [[ -f $stamps/$name && -f $prefix/$product ]]; then
        present=$((present + 1))
        continue
    fi
    rm -f "$stamps/$name"
    fetch_source "$src"
    dsc=$fetched_dsc
    version=$(dsc_version "$dsc")
    log=$work/$name.log
    start=$SECONDS
    set +e
    (set -e; build_one "$name" "$src" "$dsc") > "$log" 2>&1
    rc=$?
    set -e
    if ((rc == 0)) && [[ -f $prefix/$product ]]; then
        echo "$src $version" > "$stamps/$name"
        echo "$name: built $version ($((SECONDS - start)) s)"
    else
        echo "$name: FAILED $version (log: $log)" >&2
        tail -n 30 "$log" >&2
        failed=1
        break # later libraries may depend on this one
    fi
done
((failed == 0)) || exit 1
((present == ${#libs[@]})) && echo "setup_deps: $triple: all $present libraries present"

# Source packages fetched only for the test pictures they carry (the image
# readers' suites); nothing is built from them.
for src in "${suite_sources[@]}"; do
    [[ -f $stamps/source-$src ]] && continue
    fetch_source "$src"
    echo "$src $(dsc_version "$fetched_dsc")" > "$stamps/source-$src"
    echo "$src: source fetched for its test pictures"
done

write_cmake_file

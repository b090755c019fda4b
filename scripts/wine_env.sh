#!/usr/bin/env bash
# The Wine environment every Win32 test and the demo run in: a quiet 64-bit
# prefix kept outside the repository, Xvfb on a free display with a Wine
# virtual desktop kept open, a kept-alive wineserver, ALSA's default PCM on
# the null device and code page 932.
#
# With VANTOR_SOUND_CAPTURE set to a file path, ALSA's default PCM records
# Wine's whole mix into that file instead (raw S16_LE, 48000 Hz, stereo,
# through the `file` plugin over `null`), for the tests that listen. With
# VANTOR_SOUND_OFF set, the default names a card that does not exist, so
# DirectSound cannot start (as on a machine without audio).
#
#   wine_env.sh start   bring it up (idempotent; also done lazily by wine_exec)
#   wine_env.sh stop    end Xvfb, the wineserver and the kept desktop
#   wine_env.sh env     print the variables as shell exports
#
# Sourced, it only defines the vt_wine_* functions.

VT_WINE_HOME=${VANTOR_WINE_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/vantor-wine}
# A test ctest gave a desktop of its own (cmake/test_suites.cmake) runs in
# the environment of that desktop: <home>-desktop<id>, its prefix a copy of
# the main one's. Every Wine program the test starts inherits the variable
# and so lands in the same environment.
VT_WINE_MAIN_HOME=$VT_WINE_HOME
if [[ ${CTEST_RESOURCE_GROUP_0_DESKTOPS:-} =~ (^|,)id:([A-Za-z0-9_]+) ]]; then
    VT_WINE_HOME="$VT_WINE_MAIN_HOME-desktop${BASH_REMATCH[2]}"
fi
VT_WINE64=/usr/lib/wine/wine64
VT_WINESERVER=/usr/lib/wine/wineserver64
[ -x "$VT_WINESERVER" ] || VT_WINESERVER=/usr/lib/wine/wineserver
VT_SCREEN=1280x1024

# Wine takes the ANSI code page from the locale: ja_JP gives code page 932.
# Passed through env so that this shell itself never switches locale.
vt_wine() { env LC_ALL=ja_JP.UTF-8 "$VT_WINE64" "$@"; }

vt_wine_export() {
    export WINEPREFIX="$VT_WINE_HOME/prefix"
    export WINEARCH=win64
    export WINEDEBUG=-all
    # No crash debugger: a crashing program must never exit 0.
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=;winedbg.exe=d"
    export LOCPATH="$VT_WINE_HOME/locale"
    export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$VT_WINE_HOME/alsa-null.conf"
    if [ -n "${VANTOR_SOUND_OFF:-}" ]; then
        [ -f "$VT_WINE_HOME/alsa-off.conf" ] || { mkdir -p "$VT_WINE_HOME" &&
            echo 'pcm.!default { type hw card 31 }' >"$VT_WINE_HOME/alsa-off.conf"; }
        export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$VT_WINE_HOME/alsa-off.conf"
    elif [ -n "${VANTOR_SOUND_CAPTURE:-}" ]; then
        local conf
        conf="$VT_WINE_HOME/alsa-capture-$(printf '%s' "$VANTOR_SOUND_CAPTURE" | md5sum | cut -c1-12).conf"
        [ -f "$conf" ] || vt_write_capture_conf "$conf" "$VANTOR_SOUND_CAPTURE"
        export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$conf"
    fi
    if [ -s "$VT_WINE_HOME/display" ]; then export DISPLAY=":$(cat "$VT_WINE_HOME/display")"; fi
    unset WAYLAND_DISPLAY
}

vt_write_capture_conf() {
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<EOF_CONF
pcm.vtcapture {
    type file
    slave.pcm "null"
    file "$2"
    format "raw"
}
pcm.!default {
    type plug
    slave { pcm "vtcapture"  format S16_LE  rate 48000  channels 2 }
}
EOF_CONF
}

vt_xvfb_alive() {
    [ -s "$VT_WINE_HOME/xvfb.pid" ] && kill -0 "$(cat "$VT_WINE_HOME/xvfb.pid")" 2>/dev/null &&
        [ -s "$VT_WINE_HOME/display" ]
}

# One line on the state of the environment, for a launch that went wrong:
# its display and whether its Xvfb and wineserver are running.
vt_wine_state() {
    local xvfb=stopped server=stopped dir p
    vt_xvfb_alive && xvfb=running
    # The wineserver works in <folder>/server-<device>-<inode of the prefix>,
    # the folder named in the prefix's wineserver file (Debian's Wine) or
    # /tmp/.wine-<uid>.
    dir="/tmp/.wine-$(id -u)"
    [ -r "$WINEPREFIX/wineserver" ] && dir="${TMPDIR:-/tmp}/$(cat "$WINEPREFIX/wineserver")"
    dir="$dir/$(stat -c 'server-%D' "$WINEPREFIX" 2>/dev/null)-$(printf '%x' "$(stat -c %i "$WINEPREFIX" 2>/dev/null)")"
    for p in $(pgrep -x "$(basename "$VT_WINESERVER")"); do
        [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$dir" ] && server="running (pid $p)"
    done
    echo "$VT_WINE_HOME: DISPLAY=${DISPLAY:-unset}, Xvfb $xvfb, wineserver $server"
}

vt_wine_prepare_files() {
    mkdir -p "$VT_WINE_HOME/locale"
    if [ ! -d "$VT_WINE_HOME/locale/ja_JP.UTF-8" ]; then
        localedef -i ja_JP -f UTF-8 "$VT_WINE_HOME/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
        [ -d "$VT_WINE_HOME/locale/ja_JP.UTF-8" ] || { echo "wine_env: localedef ja_JP.UTF-8 failed" >&2; return 1; }
    fi
    [ -f "$VT_WINE_HOME/alsa-null.conf" ] || echo 'pcm.!default { type null }' >"$VT_WINE_HOME/alsa-null.conf"
}

vt_start_xvfb() {
    rm -f "$VT_WINE_HOME/display"
    # Xvfb picks a free display and writes its number to fd 3.
    setsid Xvfb -displayfd 3 -screen 0 "${VT_SCREEN}x24" -nolisten tcp -noreset \
        </dev/null >"$VT_WINE_HOME/xvfb.log" 2>&1 3>"$VT_WINE_HOME/display" 9>&- &
    echo $! >"$VT_WINE_HOME/xvfb.pid"
    local i
    for i in $(seq 100); do
        [ -s "$VT_WINE_HOME/display" ] && return 0
        sleep 0.1
    done
    echo "wine_env: Xvfb did not start (see $VT_WINE_HOME/xvfb.log)" >&2
    return 1
}

# The engine prefers Windows' own Japanese faces; the prefix shows them as
# aliases of the IPA fonts the set-up installs, as a Japanese Windows would
# have them. Added once per prefix (also to prefixes made before this step).
vt_add_font_replacements() {
    [ -f "$WINEPREFIX/.vantor-fonts" ] && return 0
    local key='HKCU\Software\Wine\Fonts\Replacements'
    vt_wine reg add "$key" /v 'ＭＳ ゴシック' /d IPAGothic /f </dev/null >/dev/null 2>&1 9>&- &&
        vt_wine reg add "$key" /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f </dev/null >/dev/null 2>&1 9>&- &&
        vt_wine reg add "$key" /v 'ＭＳ 明朝' /d IPAMincho /f </dev/null >/dev/null 2>&1 9>&- ||
        { echo "wine_env: font replacements not added" >&2; return 1; }
    touch "$WINEPREFIX/.vantor-fonts"
}

vt_create_prefix() {
    rm -rf "$WINEPREFIX"
    # A desktop's prefix starts as a copy of the main one (seconds, where a
    # new prefix takes a processor half a minute); the fonts are added again,
    # since the main wineserver may not have written them out yet.
    local main="$VT_WINE_MAIN_HOME/prefix"
    if [ "$VT_WINE_HOME" != "$VT_WINE_MAIN_HOME" ] && [ -f "$main/.vantor-ready" ] &&
        cp -a "$main" "$WINEPREFIX.tmp" 2>/dev/null; then
        rm -f "$WINEPREFIX.tmp/.vantor-fonts"
        mv "$WINEPREFIX.tmp" "$WINEPREFIX"
        return 0
    fi
    rm -rf "$WINEPREFIX.tmp"
    vt_wine wineboot -i </dev/null >/dev/null 2>&1 9>&-
    vt_wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f </dev/null >/dev/null 2>&1 9>&-
    vt_wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$VT_SCREEN" /f </dev/null >/dev/null 2>&1 9>&-
    "$VT_WINESERVER" -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine_env: wineboot failed" >&2; return 1; }
    touch "$WINEPREFIX/.vantor-ready"
}

# Wine closes a desktop about a second after the last program on it ends
# (its explorer.exe exits), and the next program waits for a new explorer.exe
# and virtual desktop window: about a second on a loaded machine for every
# test that starts after a pause, and one more process starting and ending
# around every test. A cmd.exe waiting on a pipe nobody writes keeps the
# desktop open from the environment's start until its stop (whose
# wineserver -k ends the keeper too).
vt_keep_desktop() {
    local fifo="$VT_WINE_HOME/keeper.fifo" pid=""
    [ -s "$VT_WINE_HOME/keeper.pid" ] && read -r pid <"$VT_WINE_HOME/keeper.pid"
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && return 0
    [ -p "$fifo" ] || mkfifo "$fifo" || { echo "wine_env: cannot make $fifo" >&2; return 1; }
    # Opened for reading and writing: the open does not wait for a writer,
    # and the keeper's read never sees the end of the pipe. From / so that it
    # holds no test's folder.
    (cd / && exec env LC_ALL=ja_JP.UTF-8 "$VT_WINE64" cmd /c pause) <>"$fifo" >/dev/null 2>&1 9>&- &
    echo $! >"$VT_WINE_HOME/keeper.pid"
}

vt_wine_start_locked() {
    if vt_xvfb_alive; then
        vt_wine_export
        vt_add_font_replacements && vt_keep_desktop
        return
    fi
    vt_wine_prepare_files || return 1
    vt_wine_export
    "$VT_WINESERVER" -k >/dev/null 2>&1 9>&- || true
    rm -f "$VT_WINE_HOME/keeper.pid"
    vt_start_xvfb || return 1
    vt_wine_export
    [ -f "$WINEPREFIX/.vantor-ready" ] || vt_create_prefix || return 1
    # A persistent wineserver and one warm-up run: later programs start in
    # tens of milliseconds, and no background Wine process is ever started
    # with a test's output pipe as its own.
    "$VT_WINESERVER" -p </dev/null >/dev/null 2>&1 9>&-
    vt_add_font_replacements || return 1
    vt_wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    vt_keep_desktop
}

vt_wine_start() {
    mkdir -p "$VT_WINE_HOME"
    (
        flock 9
        vt_wine_start_locked
    ) 9>"$VT_WINE_HOME/lock"
}

vt_wine_stop_one() {
    vt_wine_export
    "$VT_WINESERVER" -k >/dev/null 2>&1 || true
    rm -f "$VT_WINE_HOME/keeper.pid"
    if [ -s "$VT_WINE_HOME/xvfb.pid" ]; then
        kill "$(cat "$VT_WINE_HOME/xvfb.pid")" 2>/dev/null || true
        rm -f "$VT_WINE_HOME/xvfb.pid" "$VT_WINE_HOME/display"
    fi
}

# Stops the main environment and every desktop's.
vt_wine_stop() {
    local home=$VT_WINE_HOME desktop
    for desktop in "$VT_WINE_MAIN_HOME" "$VT_WINE_MAIN_HOME"-desktop*; do
        [ -d "$desktop" ] || continue
        VT_WINE_HOME=$desktop
        vt_wine_stop_one
    done
    VT_WINE_HOME=$home
    vt_wine_export
}

# Brings up the environments of desktops 1..$1 side by side (the main one
# must be up): tests then find them ready.
vt_wine_start_desktops() {
    local home=$VT_WINE_HOME i pids=() status=0
    for i in $(seq 1 "$1"); do
        VT_WINE_HOME="$VT_WINE_MAIN_HOME-desktop$i"
        vt_wine_start &
        pids+=($!)
    done
    VT_WINE_HOME=$home
    for i in "${pids[@]}"; do wait "$i" || status=1; done
    vt_wine_export
    return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    case "${1:-}" in
    start) vt_wine_start ;;
    stop) vt_wine_stop ;;
    env) vt_wine_export; echo 'export LC_ALL=ja_JP.UTF-8'; for v in WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES LOCPATH ALSA_CONFIG_PATH DISPLAY; do
             printf 'export %s=%q\n' "$v" "${!v:-}"; done ;;
    *) echo "usage: $0 start|stop|env" >&2; exit 2 ;;
    esac
fi

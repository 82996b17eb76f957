# Shared shell functions of the build, test and demo scripts. Source it from bash.

KIOSK_REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# What a clean Debian 12 lacks for building, testing and demonstrating the kiosk.
# The X client libraries and fonts are normally Wine's recommendations; they are named here
# so that a system configured without recommendations still gets a working Wine display.
KIOSK_PACKAGES=(
    cmake make g++ libgtest-dev googletest nlohmann-json3-dev libbenchmark-dev
    clang libclang-rt-14-dev
    g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 fonts-wine
    libxrender1 libxrandr2 libxcursor1 libxi6 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1 libgl1
    xvfb xauth xfonts-base x11-utils xdotool
    imagemagick fonts-dejavu-core
    wixl msitools osslsigncode openssl
    python3 util-linux procps
    chromium
)

# The product's version, from the file VERSION (major.minor.build).
kiosk_version() {
    local v
    v=$(head -n1 "$KIOSK_REPO/VERSION" 2>/dev/null | tr -d '[:space:]')
    [ -n "$v" ] || { echo "error: $KIOSK_REPO/VERSION is missing or empty" >&2; return 1; }
    printf '%s\n' "$v"
}

# Fails unless $1 is a version Windows Installer can compare: major.minor.build, at most
# 255.255.65535.
kiosk_check_version() {
    if [[ "$1" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] && ((10#${BASH_REMATCH[1]} < 256 && 10#${BASH_REMATCH[2]} < 256 && 10#${BASH_REMATCH[3]} < 65536)); then
        return 0
    fi
    echo "error: '$1' is not a version of the form major.minor.build (at most 255.255.65535)" >&2
    return 1
}

kiosk_log() { printf '\n=== %s\n' "$*"; }
kiosk_die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Installs the packages of KIOSK_PACKAGES that are not installed yet.
kiosk_ensure_packages() {
    local missing=() p
    for p in "${KIOSK_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
            missing+=("$p")
        fi
    done
    ((${#missing[@]} == 0)) && return 0
    kiosk_log "installing: ${missing[*]}"
    [ "$(id -u)" = 0 ] || kiosk_die "missing packages (${missing[*]}); run as root to install them"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || kiosk_die "apt-get update failed"
    apt-get install -y -q "${missing[@]}" || kiosk_die "apt-get install failed"
}

# The Wine environment of every kiosk run. The fixed UTF-8 locale makes Wine convert command
# lines and console output the same way on every machine (C.UTF-8 is built into Debian's libc).
kiosk_wine_env() {
    export LC_ALL=C.UTF-8
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
    export WINEARCH=win64
}

# Creates the Wine prefix $1 unless it exists. A lock file beside it keeps parallel callers
# from initialising the same prefix twice.
kiosk_ensure_prefix() {
    local prefix="$1"
    mkdir -p "$(dirname "$prefix")"
    (
        flock -w 300 9 || kiosk_die "timed out waiting for the lock of $prefix"
        if [ ! -f "$prefix/system.reg" ]; then
            kiosk_wine_env
            WINEPREFIX="$prefix" wineboot --init >/dev/null 2>&1
            WINEPREFIX="$prefix" wineserver -w
            [ -f "$prefix/system.reg" ] || kiosk_die "wineboot did not create $prefix"
        fi
    ) 9>"$prefix.lock"
}

# Removes and recreates the Wine prefix $1.
kiosk_fresh_prefix() {
    local prefix="$1"
    if [ -d "$prefix" ]; then
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
        rm -rf "$prefix"
    fi
    kiosk_ensure_prefix "$prefix"
}

# Keeps the wineserver of $WINEPREFIX running between programs (each start otherwise pays for
# a new server and its services). Sets KIOSK_WINESERVER_STARTED when this call started it.
kiosk_wineserver_persist() {
    KIOSK_WINESERVER_STARTED=
    if wineserver -p >/dev/null 2>&1; then KIOSK_WINESERVER_STARTED=1; fi
    return 0
}

# Ends the wineserver (and every program) of $WINEPREFIX if kiosk_wineserver_persist started it.
kiosk_wineserver_stop() {
    if [ -n "${KIOSK_WINESERVER_STARTED:-}" ]; then
        wineserver -k >/dev/null 2>&1
        KIOSK_WINESERVER_STARTED=
    fi
    return 0
}

# Starts a private Xvfb (1920x1080x24) on the first free display from 100 on.
# Sets KIOSK_XVFB_PID and KIOSK_XVFB_DISPLAY (":N") and exports DISPLAY.
kiosk_start_xvfb() {
    local n pid i
    for ((n = 100; n < 200; n++)); do
        [ -e "/tmp/.X$n-lock" ] && continue
        [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
        pid=$!
        for ((i = 0; i < 100; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            if [ -S "/tmp/.X11-unix/X$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
                KIOSK_XVFB_PID=$pid
                KIOSK_XVFB_DISPLAY=":$n"
                export DISPLAY=":$n"
                return 0
            fi
            sleep 0.1
        done
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    kiosk_die "could not start Xvfb"
}

# Stops the Xvfb started by kiosk_start_xvfb, if any.
kiosk_stop_xvfb() {
    if [ -n "${KIOSK_XVFB_PID:-}" ]; then
        kill "$KIOSK_XVFB_PID" 2>/dev/null
        wait "$KIOSK_XVFB_PID" 2>/dev/null
        KIOSK_XVFB_PID=
    fi
    return 0
}

# Cross build in build/mingw (Release). Extra arguments go to the build step;
# KIOSK_CROSS_CMAKE_ARGS (blank-separated) adds configure arguments.
kiosk_cross_build() {
    local dir="$KIOSK_REPO/build/mingw"
    # shellcheck disable=SC2086
    cmake -S "$KIOSK_REPO" -B "$dir" \
        -DCMAKE_TOOLCHAIN_FILE="$KIOSK_REPO/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release ${KIOSK_CROSS_CMAKE_ARGS:-} || return 1
    cmake --build "$dir" -j2 "$@"
}

# DLLs a program may import: those every Windows installation has.
KIOSK_SYSTEM_DLLS='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|shell32|shlwapi|comctl32|comdlg32|crypt32|gdiplus|msvcrt|ucrtbase|ws2_32|version|winmm|uxtheme|dwmapi|imm32|rpcrt4|secur32|bcrypt|ntdll|setupapi|api-ms-win-[a-z0-9-]+)\.dll$'

# Fails when the PE file $1 imports a DLL that is not a system DLL.
kiosk_check_imports() {
    local file="$1" dll bad=0
    local dlls
    dlls=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p') || return 1
    [ -n "$dlls" ] || { echo "no imports found in $file" >&2; return 1; }
    while read -r dll; do
        if ! printf '%s\n' "$dll" | tr 'A-Z' 'a-z' | grep -Eq "$KIOSK_SYSTEM_DLLS"; then
            echo "$(basename "$file") imports non-system DLL: $dll" >&2
            bad=1
        fi
    done <<<"$dlls"
    return $bad
}

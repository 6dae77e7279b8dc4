# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}

# Brings every package of scripts/packages.txt to the version the registry has now: the missing ones
# are installed and the installed ones upgraded, so that a machine set up earlier builds and tests with
# what a fresh one gets. Without the registry, a machine that has every package goes on with what it has.
install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v '^\s*#' "$ROOT/scripts/packages.txt" | sed 's/\s.*//' | grep -v '^$')
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] || echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    local status=0
    { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${wanted[@]}"; } || status=$?
    [ $status -eq 0 ] && return 0
    [ ${#missing[@]} -eq 0 ] || return $status
    echo "Could not bring the packages up to date (status $status); going on with the installed ones" >&2
}

# Configures and builds everything into $BUILD_DIR; extra arguments go to cmake's configure. The
# folder is configured again, from a fresh cache, whenever these arguments differ from last time's.
configure_and_build() {
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
    export CCACHE_BASEDIR=$ROOT CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    local wanted stamp="$BUILD_DIR/.configure-arguments"
    wanted=$(printf '%s\n' "$@")
    if [ ! -f "$BUILD_DIR/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
        local fresh=()
        [ -f "$BUILD_DIR/CMakeCache.txt" ] && fresh=(--fresh)
        cmake "${fresh[@]}" -S "$ROOT" -B "$BUILD_DIR" -G Ninja "$@"
        printf '%s' "$wanted" > "$stamp"
    fi
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

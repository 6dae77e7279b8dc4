#!/usr/bin/env bash
# The install check: Orelith installed from a build folder into a temporary prefix, and hosts built
# out of tree against the installed files only, as a host author would build them:
#   - exactly the expected files (libraries with their sonames, headers, tnml-render, pkg-config
#     files, CMake package) and nothing of Ferrovel; a DESTDIR install names neither DESTDIR nor the
#     prefix;
#   - two installs at once from the build folder into two prefixes leave the build folder as it was,
#     and their pkg-config files lead into their own prefix, also after that prefix moved into a
#     folder with a space in its name;
#   - the installed libraries and tnml-render find the libraries they need by runpaths relative to
#     their own folder ($ORIGIN), so that nothing here runs with LD_LIBRARY_PATH: against the moved
#     prefix, a software host built with pkg-config (from a Makefile and through eval, with GNU ld
#     and with lld) and one built with CMake linked to Orelith::orelith alone link and start, each
#     finding liborelith by its own runpath as the README tells;
#   - every public header alone and all together, as C99 and as C++, -Wall -Wextra -pedantic -Werror,
#     in a host linked with pkg-config;
#   - the README's minimal host (software back end) built with pkg-config, run, its pixels checked;
#   - a Direct3D 9 host built with find_package(Orelith), run on surfaceless EGL, pixels checked;
#   - the installed tnml-render drawing an example document with both back ends.
#
#   install-check.sh BUILD_DIR WORK_DIR CMAKE CC CXX PKG_CONFIG
# Exits 0 when everything holds, 77 when this machine has no EGL display for the Direct3D 9 host.
set -euo pipefail

build=$1 work=$2 cmake=$3 cc=$4 cxx=$5 pkg_config=$6
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
examples=$here/../../tools/examples
strict=(-Wall -Wextra -pedantic -Werror)

# Every program below finds its libraries by runpaths alone.
unset LD_LIBRARY_PATH
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
fail() {
    echo "install check: $*" >&2
    exit 1
}
step() { echo "== $*"; }

# What an install could write into the build folder: Orelith's part of it but the tests' outputs,
# and the top folder but CMake's own list of installed files (install_manifest.txt) and the logs that
# whoever runs the tests keeps there while this check runs.
build_changes() {
    {
        find "$build" -maxdepth 1 -type f -newer "$1" ! -name 'install_manifest*.txt' ! -name '*.log'
        find "$build/orelith" -path "$build/orelith/tests" -prune -o -newer "$1" -print
    } | sort
}

step "cmake --install into $prefix and, at the same time, into a prefix moved afterwards"
touch "$work/before-install"
sleep 1   # a file written in the same clock tick as the stamp would not count as newer
moving=$work/prefix-moving moved="$work/a folder with spaces/prefix-moved"
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" &
first=$!
"$cmake" --install "$build" --prefix "$moving" > "$work/install-moving.log"
wait $first
changed=$(build_changes "$work/before-install")
[ -z "$changed" ] || fail "an install changed the build folder: $changed"
mkdir -p "$(dirname "$moved")"
mv "$moving" "$moved"

libdir=$(dirname "$(find "$prefix" -name liborelith.so -print -quit)")
[ -d "$libdir" ] || fail "liborelith.so is not installed"
libdir_rel=${libdir#"$prefix"/}

step "installed files"
# What may be installed, as patterns of paths below the prefix; every pattern must match something.
expected=(
    "bin/tnml-render"
    "include/Orelith/*.h" "include/Dravia/*.h" "include/Obrion/*.h"
    "include/d3d9/d3d9.h" "include/d3d9/d3d9-export.h" "include/d3d9/d3dx9.h" "include/d3d9/gl-device.h"
    "include/d3d9/gl-device-c.h" "include/d3d9/pixel-projection.h"
    "$libdir_rel/pkgconfig/orelith.pc" "$libdir_rel/pkgconfig/dravia.pc" "$libdir_rel/pkgconfig/obrion.pc"
    "$libdir_rel/pkgconfig/orelith-d3d9.pc"
    "$libdir_rel/cmake/Orelith/*.cmake"
)
for lib in orelith dravia obrion orelith-d3d9; do
    expected+=("$libdir_rel/lib$lib.so" "$libdir_rel/lib$lib.so.1" "$libdir_rel/lib$lib.so.1.*")
done
mapfile -t installed < <(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
for path in "${installed[@]}"; do
    known=0
    for pattern in "${expected[@]}"; do
        # shellcheck disable=SC2053  # the pattern is a glob
        [[ $path == $pattern ]] && known=1 && break
    done
    [ $known = 1 ] || fail "unexpected file installed: $path"
done
for pattern in "${expected[@]}"; do
    found=0
    for path in "${installed[@]}"; do
        # shellcheck disable=SC2053
        [[ $path == $pattern ]] && found=1 && break
    done
    [ $found = 1 ] || fail "nothing installed as $pattern"
done
for lib in orelith dravia obrion orelith-d3d9; do
    [ "$(readlink "$libdir/lib$lib.so")" = "lib$lib.so.1" ] || fail "lib$lib.so does not link to lib$lib.so.1"
    soname=$(readelf -d "$libdir/lib$lib.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib.so.1 has soname '$soname'"
done

# check_runpaths PREFIX: every installed library finds the others beside it and tnml-render finds
# them in the library folder, by runpaths relative to the file's own folder and naming no other
# folder (the build folder's runpaths are replaced at install).
check_runpaths() {
    local file runpath
    for file in "$1/$libdir_rel"/lib*.so.1.* "$1/bin/tnml-render"; do
        ! readelf -d "$file" | grep -q '(RPATH)' || fail "$file has an RPATH entry"
        runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
        case $file in
        */bin/*) [ "$runpath" = "\$ORIGIN/../$libdir_rel" ] || fail "$file has runpath '$runpath'" ;;
        *) [ "$runpath" = '$ORIGIN' ] || fail "$file has runpath '$runpath'" ;;
        esac
    done
}
check_runpaths "$prefix"

step "DESTDIR install"
DESTDIR=$work/stage "$cmake" --install "$build" --prefix /opt/orelith-check > "$work/install-destdir.log"
stage_pc=$(find "$work/stage/opt/orelith-check" -name orelith.pc -print -quit)
[ -n "$stage_pc" ] || fail "DESTDIR install put orelith.pc elsewhere"
! grep -q -e "$work" -e /opt/orelith-check "$stage_pc" || fail "DESTDIR install: $(grep '^prefix=' "$stage_pc")"
cmp -s "$stage_pc" "$libdir/pkgconfig/orelith.pc" || fail "DESTDIR install: orelith.pc differs"
check_runpaths "$work/stage/opt/orelith-check"

# check_pc_prefix PREFIX: the pkg-config files below PREFIX name only its own folders. pkg-config
# escapes a space in a path with a backslash, which the shell reads back through eval.
check_pc_prefix() {
    local flag flags
    eval "flags=($(PKG_CONFIG_PATH=$1/$libdir_rel/pkgconfig "$pkg_config" --cflags --libs orelith orelith-d3d9))"
    for flag in "${flags[@]}"; do
        case $flag in
        -I*) [ "$(realpath "${flag#-I}")" = "$(realpath "$1/include")" ] || fail "pkg-config below $1: $flag" ;;
        -L*) [ "$(realpath "${flag#-L}")" = "$(realpath "$1/$libdir_rel")" ] || fail "pkg-config below $1: $flag" ;;
        esac
    done
}

step "pkg-config files of both prefixes, one of them moved"
check_pc_prefix "$prefix"
check_pc_prefix "$moved"
moved_libdir=$moved/$libdir_rel

step "hosts against the moved prefix, without LD_LIBRARY_PATH"
# The linkers find liborelith-d3d9, which liborelith needs and the link line does not name: GNU ld
# by liborelith's runpath, lld does not look for it. Each host finds liborelith by its own runpath.
linkers=(bfd)
command -v ld.lld > /dev/null && linkers+=(lld)
cat > "$work/Makefile" <<'MAKEFILE'
# A host's Makefile: $(shell) keeps pkg-config's escaped spaces for the shell that runs the recipe.
ORELITH_LIBDIR := $(shell $(PKG_CONFIG) --variable=libdir orelith)
host: $(SOURCE)
	$(CC) -std=c99 $(CFLAGS) $(SOURCE) $(shell $(PKG_CONFIG) --cflags --libs orelith) \
	    -Wl,-rpath,$(ORELITH_LIBDIR) $(LDFLAGS) -o $@
MAKEFILE
for linker in "${linkers[@]}"; do
    mkdir -p "$work/make-host-$linker"
    PKG_CONFIG_PATH=$moved_libdir/pkgconfig make -s -C "$work/make-host-$linker" -f "$work/Makefile" \
        CC="$cc" PKG_CONFIG="$pkg_config" SOURCE="$here/minimal-host.c" CFLAGS="${strict[*]}" \
        LDFLAGS=-fuse-ld=$linker > "$work/make-host-$linker.log" 2>&1 ||
        { cat "$work/make-host-$linker.log"; fail "the Makefile host does not link with ld.$linker"; }
    "$work/make-host-$linker/host" > /dev/null || fail "the Makefile host linked by ld.$linker does not run"
done
eval "\"\$cc\" -std=c99 \"\${strict[@]}\" \"\$here/minimal-host.c\" -o \"\$work/eval-host\" \
    $(PKG_CONFIG_PATH=$moved_libdir/pkgconfig "$pkg_config" --cflags --libs orelith) \
    -Wl,-rpath,$(PKG_CONFIG_PATH=$moved_libdir/pkgconfig "$pkg_config" --variable=libdir orelith)"
"$work/eval-host" > /dev/null || fail "the host built through eval does not run"
# GNU ld finds liborelith-d3d9 by liborelith's runpath also when the host has no runpath of its own.
eval "\"\$cc\" -fuse-ld=bfd -std=c99 \"\${strict[@]}\" \"\$here/minimal-host.c\" -o \"\$work/no-runpath-host\" \
    $(PKG_CONFIG_PATH=$moved_libdir/pkgconfig "$pkg_config" --cflags --libs orelith)" ||
    fail "a host without a runpath of its own does not link with ld.bfd"
for linker in "${linkers[@]}"; do
    "$cmake" -S "$here/software-host" -B "$work/cmake-host-$linker" -DCMAKE_PREFIX_PATH="$moved" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=$linker -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        > "$work/cmake-host-$linker.log" 2>&1 &&
        "$cmake" --build "$work/cmake-host-$linker" >> "$work/cmake-host-$linker.log" 2>&1 ||
        { cat "$work/cmake-host-$linker.log"; fail "the CMake host does not build with ld.$linker"; }
    "$work/cmake-host-$linker/software-host" > /dev/null || fail "the CMake host linked by ld.$linker does not run"
done
"$moved/bin/tnml-render" "$examples/layers.tnml" "$work/moved.png" || fail "tnml-render of the moved prefix"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# The hosts linked with pkg-config find liborelith by a runpath to the prefix's library folder.
rpath=(-Wl,-rpath,"$libdir")

step "pkg-config files"
"$pkg_config" --exists --print-errors orelith orelith-d3d9 dravia obrion
[ "$("$pkg_config" --modversion orelith)" = 1.0.0 ] || fail "orelith.pc version"
requires=$("$pkg_config" --print-requires orelith | tr '\n' ' ')
[[ $requires == *dravia* && $requires == *obrion* ]] || fail "orelith.pc requires '$requires'"
read -r -a pc_flags <<< "$("$pkg_config" --cflags --libs orelith orelith-d3d9)"

step "public headers as C99 and C++"
mapfile -t c_headers < <(cd "$prefix/include" && ls Orelith/*.h Dravia/*.h Obrion/*.h d3d9/gl-device-c.h \
    d3d9/d3d9-export.h)
mapfile -t cxx_headers < <(cd "$prefix/include" && ls d3d9/*.h)
for header in "${c_headers[@]}"; do
    printf '#include <%s>\ntypedef int not_empty;\n' "$header" > "$work/one.c"
    "$cc" -std=c99 "${strict[@]}" -fsyntax-only -I"$prefix/include" "$work/one.c" ||
        fail "$header does not compile alone as C99"
done
for header in "${cxx_headers[@]}"; do
    printf '#include <%s>\ntypedef int not_empty;\n' "$header" > "$work/one.cpp"
    "$cxx" "${strict[@]}" -fsyntax-only -I"$prefix/include" "$work/one.cpp" ||
        fail "$header does not compile alone as C++"
done
# Hosts over every header (the C ones included by the C++ host too), each calling into the four
# libraries.
{
    printf '#include <%s>\n' "${c_headers[@]}"
    printf 'int main(void)\n{\n'
    printf '    OBRelease(OBStringCreateWithCString(NULL, "host", kOBStringEncodingUTF8));\n'
    printf '    DRColorSpaceRelease(DRColorSpaceCreateDeviceRGB());\n'
    printf '    x_d3d9_gl_device_release(NULL);\n'
    printf '    return TNCurrentMediaTime() > 0 ? 0 : 1;\n}\n'
} > "$work/all-headers.c"
{
    printf '#include <%s>\n' "${cxx_headers[@]}"
    cat "$work/all-headers.c"
} > "$work/all-headers.cpp"
"$cc" -std=c99 "${strict[@]}" "$work/all-headers.c" "${pc_flags[@]}" "${rpath[@]}" -o "$work/all-headers-c"
"$cxx" "${strict[@]}" "$work/all-headers.cpp" "${pc_flags[@]}" "${rpath[@]}" -o "$work/all-headers-cxx"
"$work/all-headers-c"
"$work/all-headers-cxx"

step "minimal host (software back end) with pkg-config"
read -r -a orelith_flags <<< "$("$pkg_config" --cflags --libs orelith)"
"$cc" -std=c99 "${strict[@]}" "$here/minimal-host.c" "${orelith_flags[@]}" "${rpath[@]}" -o "$work/minimal-host"
"$work/minimal-host"

step "Direct3D 9 host with find_package(Orelith)"
"$cmake" -S "$here/d3d9-host" -B "$work/d3d9-host" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$work/d3d9-host-configure.log" ||
    { cat "$work/d3d9-host-configure.log"; fail "the Direct3D 9 host does not configure"; }
"$cmake" --build "$work/d3d9-host"
status=0
"$work/d3d9-host/d3d9-host" || status=$?
[ $status = 0 ] || [ $status = 77 ] || fail "the Direct3D 9 host failed"

step "installed tnml-render"
document=$(ls "$examples"/*.tnml | head -n 1)
"$prefix/bin/tnml-render" "$document" "$work/document.png"
[ -s "$work/document.png" ] || fail "tnml-render wrote nothing"
if [ $status = 0 ]; then
    "$prefix/bin/tnml-render" --backend d3d9 "$document" "$work/document-d3d9.png"
    [ -s "$work/document-d3d9.png" ] || fail "tnml-render --backend d3d9 wrote nothing"
fi

echo "install check: everything holds"
exit $status

#!/bin/sh
# Makes the Debian packages: configures a build for the /usr prefix with
# Debian's hardening flags (dpkg-buildflags), builds only what ships, and
# writes the .deb files with CPack. The build directory is kept, so running
# it again rebuilds only what changed.
#   usage: scripts/package.sh [BUILD-DIR [OUT-DIR]]
#   (defaults: build-deb and build-deb/packages)
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-deb}
out=${2:-$build/packages}

for tool in dpkg-buildflags dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null 2>&1 || { echo "package.sh: $tool is not installed" >&2; exit 1; }
done

# Debian builds with no build type of its own: the flags are exactly
# dpkg-buildflags' (optimisation, debug information, stack protector,
# _FORTIFY_SOURCE, format checks, RELRO with immediate binding, PIE).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DTREEVAL_BUILD_TESTS=OFF -DTREEVAL_BUILD_BENCH=OFF -DTREEVAL_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target treeval absname trace xmlstore compressed_docs
mkdir -p "$out"
rm -f "$out"/*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$build/cpack.log" 2>&1 ||
    { cat "$build/cpack.log" >&2; exit 1; }
ls "$out"/*.deb

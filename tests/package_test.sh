#!/bin/sh
# Makes the Debian packages (scripts/package.sh) and checks them as Debian
# would: lintian reports no error and no warning on any of them; each holds
# what it should, under /usr and the multiarch library directory; the
# dependencies are right. Then it installs them (apt-get, when run as root;
# otherwise unpacked into a scratch tree), runs both programs, and builds the
# library example through the CMake package, as C++14 code whose C++17 comes
# from the package, and through pkg-config. Exits 77, which CTest counts as
# skipped, where the Debian tools are not installed.
#   usage: package_test.sh SOURCE-DIR PACKAGE-BUILD-DIR CXX
set -u
source=${1:?usage: package_test.sh SOURCE-DIR PACKAGE-BUILD-DIR CXX}
build=${2:?usage: package_test.sh SOURCE-DIR PACKAGE-BUILD-DIR CXX}
cxx=${3:?usage: package_test.sh SOURCE-DIR PACKAGE-BUILD-DIR CXX}
for tool in dpkg-deb dpkg-buildflags dpkg-shlibdeps pkg-config; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool not installed"; exit 77; }
done
work=$(mktemp -d)
installed=
cleanup() {
    # shellcheck disable=SC2086
    [ -z "$installed" ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y -q \
        -o DPkg::Lock::Timeout=300 $installed >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
status=0
version=$(sed -n 's/^project(treeval VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

problem() {
    echo "$*"
    status=1
}
run() {
    "$@" >"$work/log" 2>&1 || { cat "$work/log"; problem "failed: $*"; return 1; }
}

run sh "$source/scripts/package.sh" "$build" "$work/out" || exit 1
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
packages="treeval libtreeval-trace1 libtreeval-xmlstore1 libtreeval-dev"
for p in $packages; do
    [ -f "$work/out/${p}_${version}_$arch.deb" ] || { problem "missing package: $p"; exit 1; }
done
deb() { echo "$work/out/${1}_${version}_$arch.deb"; }

# lintian: no error and no warning (information and pedantic notes allowed).
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$work"/out/*.deb >"$work/lintian" 2>&1
    lintian_status=$?
    grep -v '^running with root privileges' "$work/lintian" | grep '^[EW]:' && lintian_status=1
    [ $lintian_status -eq 0 ] || { cat "$work/lintian"; problem "lintian reports problems"; }
else
    echo "lintian not installed: its checks are skipped"
fi

# What each package holds; all of it under /usr.
holds() {
    for file in $2; do
        dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | grep -qx "./$file" ||
            problem "$1 lacks /$file"
    done
}
lib=usr/lib/$multiarch
doc=usr/share/doc
holds treeval "usr/bin/treeval usr/bin/absname usr/share/man/man1/treeval.1.gz
    usr/share/man/man1/absname.1.gz $doc/treeval/copyright $doc/treeval/changelog.gz"
holds libtreeval-trace1 "$lib/libtreeval-trace.so.1 $lib/libtreeval-trace.so.$version"
holds libtreeval-xmlstore1 "$lib/libtreeval-xmlstore.so.1 $lib/libtreeval-xmlstore.so.$version"
holds libtreeval-dev "usr/include/treeval/xmlloader.h usr/include/treeval/export.h
    $lib/libtreeval-trace.so $lib/libtreeval-xmlstore.so $lib/pkgconfig/treeval.pc
    $lib/cmake/treeval/treevalConfig.cmake $lib/cmake/treeval/treevalTargets.cmake"
# The changelog's latest entry is this version, so the packages tell the truth
# about what they hold after the project's version changes.
dpkg-deb --fsys-tarfile "$(deb treeval)" | tar -xO ./$doc/treeval/changelog.gz | gzip -dc |
    head -n 1 | grep -q "^treeval ($version) " ||
    problem "cmake/changelog does not start with an entry for $version"
for p in $packages; do
    outside=$(dpkg-deb -c "$(deb $p)" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/')
    [ -z "$outside" ] || problem "$p installs outside /usr: $outside"
done

# Dependencies: the programs (which carry their own copy of the libraries)
# on libxml2 and not on the library packages, the store on the logging
# library and libxml2, the development files on all of these and libxml2-dev.
depends() {
    got=$(dpkg-deb -f "$(deb "$1")" Depends)
    for want in $2; do
        case ", $got," in
            *", $(echo "$want" | tr '~' ' ')"[,\ ]*) ;;
            *) problem "$1: Depends lacks $want: $got" ;;
        esac
    done
}
exact="(=~$version)"
depends treeval "libxml2"
case ", $(dpkg-deb -f "$(deb treeval)" Depends)," in
    *libtreeval*) problem "treeval: depends on a library package it does not use" ;;
esac
depends libtreeval-xmlstore1 "libtreeval-trace1~$exact libxml2"
depends libtreeval-dev "libtreeval-xmlstore1~$exact libtreeval-trace1~$exact libxml2-dev"

# Install: for real with apt-get as root (one package test at a time), else
# unpacked into a scratch tree whose libraries the loader is pointed at.
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1 && command -v flock >/dev/null 2>&1; then
    prefix=/usr
    exec 9>/var/lock/treeval-package-test
    flock 9
    for p in $packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || installed="$installed $p"
    done
    run env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=300 "$work"/out/*.deb || exit 1
    bin=/usr/bin
    export MANPATH=/usr/share/man
else
    prefix=$work/root/usr
    for p in $packages; do dpkg-deb -x "$(deb $p)" "$work/root"; done
    bin=$prefix/bin
    LD_LIBRARY_PATH=$prefix/lib/$multiarch
    export LD_LIBRARY_PATH
fi

xml=$work/run.xml
"$bin/treeval" "$xml" /config/a v || problem "installed treeval could not set a value"
value=$("$bin/treeval" "$xml" /config/a)
[ "$value" = v ] || problem "installed treeval read '$value' instead of 'v'"
mkdir "$work/dir"
resolved=$(cd "$work" && "$bin/absname" dir/../dir/.)
[ "$resolved" = "$(cd "$work/dir" && pwd -P)" ] || problem "installed absname gave '$resolved'"

# The library example, through the CMake package and through pkg-config.
check() {
    rm -f "$work/conf.xml"
    out=$("$1" "$work/conf.xml" 8443)
    [ "$out" = "port 8443" ] || problem "$1 printed '$out'"
}
run cmake -S "$source/examples/library" -B "$work/with-cmake" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_STANDARD=14 -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
    run cmake --build "$work/with-cmake" && check "$work/with-cmake/setport"
grep -q -- '-std=[a-z+]*17' "$work/with-cmake/compile_commands.json" ||
    problem "the CMake package did not raise a C++14 program to C++17"
pcdir=$prefix/lib/$multiarch/pkgconfig
if flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs treeval); then
    # The flags are split into words on purpose.
    # shellcheck disable=SC2086
    run "$cxx" -std=c++17 "$source/examples/library/setport.cpp" $flags -o "$work/setport" &&
        check "$work/setport"
else
    problem "pkg-config does not know treeval"
fi

[ $status -eq 0 ] && echo "packages $packages: all checks passed"
exit $status

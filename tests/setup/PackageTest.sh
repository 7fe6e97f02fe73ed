#!/bin/sh
# The package `make package` writes, made by CPack from build folder $1 into a scratch folder:
# its name, version ($2) and architecture, its dependencies and what it installs.
set -eu
build=$1 version=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack"; }
architecture=$(dpkg --print-architecture)
deb="$scratch/orbitclip3_${version}_${architecture}.deb"
[ -f "$deb" ] || fail "no $deb"

[ "$(dpkg-deb -f "$deb" Package)" = orbitclip3 ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$architecture" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
for package in ffmpeg libc6 libcurl4; do
    printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends lacks $package: $depends"
done

contents=$(dpkg-deb -c "$deb")
for file in orbitClipRec liblumicast.so Transcoding.ini "ffmpeg/ffmpeg -> /usr/bin/ffmpeg"; do
    printf '%s\n' "$contents" | grep -q " \./usr/lib/orbitclip3/$file\$" || fail "not installed: $file"
done
outside=$(printf '%s\n' "$contents" | grep -v " \./usr/\(lib/\(orbitclip3/.*\)\?\)\?$" || true)
[ -z "$outside" ] || fail "installed outside the program folder: $outside"
printf '%s\n' "$contents" | grep -q "Setup\|_tests\|probe" && fail "a test program or Setup in the package"
echo "PASSED: $deb"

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
printf '%s\n' "$(dpkg-deb -f "$deb" Maintainer)" | grep -q '^[^<]* <[^@>]*@[^>]*>$' || fail "Maintainer: no name and address"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || fail "Description: no extended description"
depends=$(dpkg-deb -f "$deb" Depends)
for package in ffmpeg xdg-utils libc6 libcurl4 qt6-translations-l10n pkexec; do
    printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends lacks $package: $depends"
done

contents=$(dpkg-deb -c "$deb")
for file in orbitClip3 orbitClipRec Scheduler liblumicast.so Transcoding.ini "ffmpeg/ffmpeg -> ../../../bin/ffmpeg"; do
    printf '%s\n' "$contents" | grep -q " \./usr/lib/orbitclip3/$file\$" || fail "not installed: $file"
done
for file in "bin/orbitClip3 -> ../lib/orbitclip3/orbitClip3" share/applications/orbitclip3.desktop \
    share/icons/hicolor/256x256/apps/orbitclip3.png share/doc/orbitclip3/copyright share/doc/orbitclip3/changelog.gz; do
    printf '%s\n' "$contents" | grep -q " \./usr/$file\$" || fail "not installed: $file"
done
outside=$(printf '%s\n' "$contents" | grep -v " \./usr/\(lib/\(orbitclip3/.*\)\?\|bin/\(orbitClip3 .*\)\?\|share/\(applications/\(orbitclip3\.desktop\)\?\|icons/\(hicolor/\(256x256/\(apps/\(orbitclip3\.png\)\?\)\?\)\?\)\?\|doc/\(orbitclip3/.*\)\?\)\?\)\?$" || true)
[ -z "$outside" ] || fail "installed outside the program's places: $outside"
printf '%s\n' "$contents" | grep -q "Setup\|_tests\|probe\|fake" && fail "a test program or Setup in the package"

# The menu entry as the desktop reads it.
dpkg-deb -x "$deb" "$scratch/root"
report=$(desktop-file-validate "$scratch/root/usr/share/applications/orbitclip3.desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
echo "PASSED: $deb"

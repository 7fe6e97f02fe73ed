#!/bin/bash
# The compiler cache, set up as cmake/CompilerCache.cmake sets it up ($1: the project's sources),
# never hands out an object compiled from other bytes than those of the compile asking for it, and
# still hands one clone's objects to another. Each copy of a tree is a small project that includes
# cmake/CompilerCache.cmake and has a precompiled header. A compiler standing in for g++ rewrites a
# copy's source at a set moment of ccache's work, as the writer of another clone racing ccache
# would: the race is staged, not waited for. Uses a cache and a ccache configuration of its own.
set -euo pipefail
source=$1
command -v ccache >/dev/null || { echo "SKIPPED: no ccache"; exit 77; }
real_compiler=$(command -v g++)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r name; do unset "$name"; done < <(env | sed -n 's/^\(CCACHE_[A-Z_0-9]*\)=.*/\1/p')
export CCACHE_DIR=$work/cache CCACHE_CONFIGPATH=$work/ccache.conf
: > "$CCACHE_CONFIGPATH"

compiled='PRAGMA journal_mode=WAL'
rewritten='PRAGMA journal_mode=DELETE'
synchronous='PRAGMA synchronous=FULL'

# g++; but when $work/rewrite names a moment, at that moment of ccache's first preprocessor run of
# pragma.cpp it writes $work/rewritten.cpp over the source in place, once: "before-preprocessing"
# (ccache has read the source for its direct mode), "after-preprocessing" (the preprocessor has
# read it, the compiler has not).
mkdir "$work/bin"
cat > "$work/bin/g++" <<EOF
#!/bin/bash
moment=\$(cat "$work/rewrite" 2>/dev/null || true)
target=\${@: -1}
case " \$* \$target" in *" -E "*pragma.cpp) ;; *) moment= ;; esac
if [ "\$moment" = before-preprocessing ]; then
    rm "$work/rewrite"
    cat "$work/rewritten.cpp" > "\$target"
fi
status=0
"$real_compiler" "\$@" || status=\$?
if [ "\$moment" = after-preprocessing ]; then
    rm "$work/rewrite"
    cat "$work/rewritten.cpp" > "\$target"
fi
exit \$status
EOF
chmod +x "$work/bin/g++"
printf 'extern const char pragma[] = "%s";\n' "$rewritten" > "$work/rewritten.cpp"

# Builds copy $1 of the tree, whose source holds $compiled and whose precompiled header defines
# SYNCHRONOUS as $2 (by default $synchronous), and prints its object's path.
build_copy() {
    local copy=$work/$1
    mkdir -p "$copy"
    cat > "$copy/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(copy CXX)
set(CMAKE_CXX_STANDARD 20)
include($source/cmake/CompilerCache.cmake)
add_library(pragma OBJECT pragma.cpp)
target_compile_options(pragma PRIVATE -g)
target_precompile_headers(pragma PRIVATE Synchronous.h)
EOF
    printf '#define SYNCHRONOUS "%s"\n' "${2:-$synchronous}" > "$copy/Synchronous.h"
    printf 'extern const char pragma[] = "%s";\nextern const char synchronous[] = SYNCHRONOUS;\n' \
        "$compiled" > "$copy/pragma.cpp"
    cmake -S "$copy" -B "$copy/build" -G Ninja -DCMAKE_CXX_COMPILER="$work/bin/g++" >/dev/null
    cmake --build "$copy/build" >/dev/null
    echo "$copy/build/CMakeFiles/pragma.dir/pragma.cpp.o"
}

# How many compiles ccache took from the cache, and how many it compiled (every miss ends as a
# miss of the preprocessor mode, also after one of the direct mode).
hits() {
    ccache --print-stats | awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { n += $2 } END { print n + 0 }'
}
misses() {
    ccache --print-stats | awk '$1 == "preprocessed_cache_miss" { n += $2 } END { print n + 0 }'
}

failures=0
check() {
    if "$@"; then echo "PASSED: $description"; else echo "FAILED: $description"; failures=$((failures + 1)); fi
}
holds() { grep -q -a -F "$2" "$1"; }

for moment in before-preprocessing after-preprocessing; do
    rm -rf "$CCACHE_DIR"
    echo "$moment" > "$work/rewrite"
    build_copy "racing-$moment" >/dev/null
    object=$(build_copy "$moment")
    description="a copy compiled after another's source was rewritten $moment holds its own bytes"
    check holds "$object" "$compiled"
done

rm -rf "$CCACHE_DIR"
build_copy first >/dev/null
compiled_before=$(misses)
object=$(build_copy second)
description="a second copy of the same sources compiles them all from the cache"
check test "$(misses)" -eq "$compiled_before" -a "$(hits)" -gt 0
description="its object holds its bytes"
check holds "$object" "$compiled"
description="its object names neither copy's folder"
check test -z "$(grep -a -o -F -e "$work/first" -e "$work/second" "$object" || true)"

object=$(build_copy other-define 'PRAGMA synchronous=NORMAL')
description="a copy whose precompiled header differs by a #define alone holds its own definition"
check holds "$object" 'PRAGMA synchronous=NORMAL'

[ "$failures" -eq 0 ]

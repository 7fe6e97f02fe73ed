#!/bin/sh
# What `make run` builds (the target "programs" of build folder $1, sources in $2) compiles no
# test, fuzz target or benchmark.
set -eu
build=$1 source=$2
compiles=$(ninja -C "$build" -t commands programs | grep -E ' -c ' || true)
[ -n "$compiles" ] || { echo "FAILED: the shipped programs compile nothing"; exit 1; }
foreign=$(printf '%s\n' "$compiles" | grep -E " -c ($source/)?(tests|bench)/|fuzz" || true)
if [ -n "$foreign" ]; then
    echo "FAILED: the shipped programs compile"
    printf '%s\n' "$foreign"
    exit 1
fi
echo "PASSED: $(printf '%s\n' "$compiles" | wc -l) compiles"

# Only test programs, benchmarks and fuzz targets may run the build's HtmlReader: a shipped program
# runs the one beside it or none, so it must not carry the build's path to it.
reader="$build/app/HtmlReader"
for program in "$build"/app/*; do
    [ -f "$program" ] && [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
    if grep -q -a -F "$reader" "$program"; then
        echo "FAILED: $program names the build's HtmlReader"
        exit 1
    fi
done
echo "PASSED: no shipped program names the build's HtmlReader"

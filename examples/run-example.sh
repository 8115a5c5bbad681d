#!/usr/bin/env bash
# Runs treeval on a copy of examples/config.xml: a get, a set and a get,
# showing each command as a user types it and what it did. The README shows
# this output, and a test compares the two.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$build" && pwd)/src/treeval/treeval
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/config.xml" "$work/config.xml"
cd "$work"

treeval() { "$program" "$@"; }
for command in \
    "treeval config.xml /config/server/host" \
    "treeval config.xml '/config/item[@id=\"3\"]' third" \
    "treeval config.xml /config/item/@id" \
    "cat config.xml"; do
    echo "\$ $command"
    status=0
    eval "$command" || status=$?
    [ $status -eq 0 ] || echo "(exit status $status)"
done

#!/usr/bin/env bash
# Renders a manual page with man and every groff warning on (-ww); any warning fails.
# Usage: man_render_test.sh MAN PAGE
set -uo pipefail
man=$1
page=$2
warnings=$("$man" --warnings=w -l "$page" 2>&1 >/dev/null)
status=$?
lines=$("$man" -l "$page" 2>/dev/null | wc -l)
if [ "$status" -ne 0 ] || [ -n "$warnings" ] || [ "$lines" -lt 20 ]; then
    echo "man -l $page: exit $status, $lines lines rendered"
    printf '%s\n' "$warnings"
    exit 1
fi
echo "$(basename "$page"): $lines lines, no warning"

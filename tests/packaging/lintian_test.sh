#!/usr/bin/env bash
# Runs lintian on the Debian package: no error, and every warning left is named in the
# README (its section on the Debian package says why each stays).
# Usage: lintian_test.sh LINTIAN PACKAGE README
set -uo pipefail
lintian=$1
package=$2
readme=$3
report=$("$lintian" --no-cfg --display-level '>=warning' "$package" 2>&1)
status=$?
printf '%s\n' "$report"
failures=0
if grep -q '^E: ' <<<"$report"; then
    echo "lintian reports errors"
    failures=1
fi
while read -r tag; do
    if ! grep -qF -- "\`$tag\`" "$readme"; then
        echo "lintian warns $tag, which the README does not name"
        failures=1
    fi
done < <(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' <<<"$report" | sort -u)
if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ] && ! grep -q '^[EW]: ' <<<"$report"; then
    echo "lintian failed: exit $status"
    failures=1
fi
[ "$failures" -eq 0 ] && echo "lintian: no error; every warning is named in the README"
exit "$failures"

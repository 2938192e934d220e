#!/usr/bin/env bash
# The Wine prefix the Windows tests run in, in the build folder, with the settings every run
# uses: no debug output, no display, no .NET or HTML engine to install.
#   start: creates the prefix when missing (about 15 s and 700 MB) and starts its server for
#          good, with the prefix's helper processes, so that no run waits on either;
#   stop:  ends that server and the prefix's processes, and nothing else;
#   run COMMAND...: runs COMMAND with those settings.
# Usage: wine.sh PREFIX WINE64 WINESERVER start|stop|run [COMMAND...]
set -euo pipefail
prefix=$1 wine64=$2 wineserver=$3 action=$4
shift 4
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY
log=$prefix.log

case $action in
  start)
    mkdir -p "$prefix"
    # The server and the prefix's helper processes outlive this script: they must not hold
    # the test runner's output open, so they write to a log.
    "$wineserver" -p </dev/null >>"$log" 2>&1 || true  # one may be running already
    # wineboot also starts the helper processes (services.exe, winedevice.exe) on an existing
    # prefix. Left to the first test, they would inherit that test's output pipe and hold it
    # open after the test's program ended, so that a reader waiting for its end never returns.
    init=()
    if [ ! -f "$prefix/system.reg" ]; then init=(--init); fi
    if ! "$wine64" wineboot "${init[@]}" </dev/null >>"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    ;;
  stop)
    "$wineserver" -k </dev/null >>"$log" 2>&1 || true  # none running is fine
    ;;
  run)
    exec "$@"
    ;;
esac

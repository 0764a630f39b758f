#!/usr/bin/env bash
# Starts or ends the Wine session the Windows tests run in, in the prefix named by WINEPREFIX.
# Usage: tools/wine-session.sh start|stop
#
# The first Windows program of a session starts Wine's own services, which inherit its standard
# output and error and keep them open; a test that waits for them to close would hang. So the
# server is started here, kept alive for the whole run and booted once with its output in a log
# file, and every test after it finds the services already running.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"  # no Mono or Gecko prompts

find_tool() {
  local name
  for name in "$@"; do
    if command -v "$name" >/dev/null 2>&1; then
      command -v "$name"
      return
    fi
    if [ -x "/usr/lib/wine/$name" ]; then
      echo "/usr/lib/wine/$name"
      return
    fi
  done
  echo "wine-session: none of $* found" >&2
  exit 1
}

server=$(find_tool wineserver64 wineserver)
loader=$(find_tool wine64 wine)
log="$WINEPREFIX.log"

case "${1:-}" in
  start)
    mkdir -p "$WINEPREFIX"
    "$server" -k >/dev/null 2>&1 || true
    "$server" -p >>"$log" 2>&1 </dev/null
    # Creates the prefix the first time, then starts the services; they write to the log only.
    if ! "$loader" wineboot --init >>"$log" 2>&1 </dev/null; then
      echo "wine-session: wineboot failed, see $log" >&2
      exit 1
    fi
    echo "Wine session ready in $WINEPREFIX"
    ;;
  stop)
    "$server" -k >/dev/null 2>&1 || true
    "$server" -w >/dev/null 2>&1 </dev/null || true
    echo "Wine session ended"
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac

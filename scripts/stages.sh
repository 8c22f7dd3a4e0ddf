#!/usr/bin/env bash
# `make test` runs its stages in two chains side by side. Each stage's output is
# held until the stage ends and then printed whole, so the lines of two stages
# never mix and a suite's closing lines stay its last; meanwhile a line says
# when a stage starts and ends, and every minute which stages are running.
#
#   stages.sh watch COMMAND...     runs COMMAND (the chains), reporting every minute
#   stages.sh run NAME COMMAND...  runs one stage of them (outside watch: as it is)
set -uo pipefail

minutes() {  # seconds since $1, read as "3 min 12 s"
  local s=$(($(date +%s) - $1))
  echo "$((s / 60)) min $((s % 60)) s"
}

# Runs its arguments holding the lock that orders every print.
locked() {
  exec {fd}>>"$STAGE_DIR/lock"
  flock "$fd"
  "$@"
  exec {fd}>&-
}

report() {
  local running="" ended="" start name
  for start in "$STAGE_DIR"/*.start; do
    [ -e "$start" ] || continue
    name=$(basename "$start" .start)
    if [ -e "$STAGE_DIR/$name.end" ]; then
      ended+="${ended:+, }$name"
    else
      running+="${running:+, }$name ($(minutes "$(cat "$start")"))"
    fi
  done
  # Between two stages nothing runs, and after the last nothing is said: a
  # suite's closing lines stay the run's last.
  [ -n "$running" ] || return 0
  echo "[make test, $(minutes "$WATCH_START")] running: $running; ended: ${ended:-none}"
}

started() {
  date +%s >"$STAGE_DIR/$1.start"
  echo "[$1] started"
}

ended() {  # name, exit status, start time, log
  local verdict=passed
  [ "$2" = 0 ] || verdict="failed (exit status $2)"
  echo "[$1] ended after $(minutes "$3"): $verdict; its output:"
  cat "$4"
  touch "$STAGE_DIR/$1.end"
}

case "${1:-}" in
  watch)
    shift
    STAGE_DIR=$(mktemp -d) WATCH_START=$(date +%s)
    export STAGE_DIR
    heartbeat=""
    # However the run ends (Ctrl-C, a CI job cancelled), the folder goes with it.
    cleanup() {
      if [ -n "$heartbeat" ]; then
        kill "$heartbeat" 2>/dev/null
        wait "$heartbeat" 2>/dev/null
      fi
      rm -rf "$STAGE_DIR"
    }
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    (while sleep 60; do locked report; done) &
    heartbeat=$!
    "$@"
    exit $?
    ;;
  run)
    name=$2
    shift 2
    [ -n "${STAGE_DIR:-}" ] || exec "$@"
    start=$(date +%s)
    locked started "$name"
    "$@" >"$STAGE_DIR/$name.log" 2>&1
    status=$?
    locked ended "$name" "$status" "$start" "$STAGE_DIR/$name.log"
    exit $status
    ;;
  *)
    echo "usage: $0 watch COMMAND... | run NAME COMMAND..." >&2
    exit 2
    ;;
esac

# headless.sh, sourced by the package tests: runs an installed or unpacked game headless.

# headless_run_check SECONDS LOG_PREFIX COMMAND...: starts COMMAND on SDL's dummy drivers
# with no display, lets it play for SECONDS, then sends SIGINT as Ctrl-C would. Passes
# when the game was still running then, ended with status 0 within SECONDS more, and had
# printed its statistics (at least 50 frames); else prints what it saw and fails.
headless_run_check() {
  local seconds=$1 log=$2
  shift 2
  # A job of its own, so that SIGINT reaches it as it would from a terminal: without job
  # control an asynchronous command starts with SIGINT ignored. Whoever started this test
  # may have left SIGINT ignored too (a run in the background), which no shell can undo
  # for its children: env gives the game SIGINT as a terminal's game has it.
  set -m
  env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$@" \
    >"$log.stdout" 2>"$log.stderr" </dev/null &
  local pid=$! status=0
  set +m
  sleep "$seconds"
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || status=$?
    echo "FAILED: $* ended by itself within $seconds s (status $status)"
    cat "$log.stderr"
    return 1
  fi
  kill -INT "$pid"
  # A game that does not end fails the check instead of holding it up.
  local tenths=0
  while headless_running "$pid" && [ "$tenths" -lt $((seconds * 10)) ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  if headless_running "$pid"; then
    kill -KILL "$pid"
    wait "$pid" || true
    echo "FAILED: $* still ran $seconds s after SIGINT"
    cat "$log.stderr"
    return 1
  fi
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^Particle count: ' "$log.stdout"; then
    echo "FAILED: $* after SIGINT: status $status, $(grep -c '^Particle count: ' "$log.stdout" || true) statistics lines"
    cat "$log.stderr"
    return 1
  fi
  echo "ok: $* played headless for $seconds s and SIGINT ended it with status 0"
}

# headless_running PID: whether the child still runs, an ended one not yet waited for
# (a zombie, state Z after the command's name) not counted.
headless_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}

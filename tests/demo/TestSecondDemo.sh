#!/usr/bin/env bash
# A second scripts/run-demo beside a running demo of the same checkout, on free ports of its own: it says
# that the demo runs (its port, how to end it) and exits 1 within 2 s, installs and builds nothing, and
# leaves the running demo's files and links as they were.
#
#   TestSecondDemo.sh <source dir> <build dir>
#
# The checkout is a scratch one: the scripts of <source dir>, this build's programs, and an install step and
# a cmake that only note that they ran. The running demo is signed in (its token stored as the demo keeps it)
# so that a link it takes opens in its main list. Ports: ZARNAPP_TEST_DEMO_PORT (and the one after it) for
# the running demo, else the first free pair from 11443; the second demo the first free pair from 11543.
set -uo pipefail
source_dir="$(cd "$1" && pwd)"
build_dir="$(cd "$2" && pwd)"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_DISABLE_SANDBOX=1

work="$(mktemp -d "${TMPDIR:-/tmp}/second-demo.XXXXXX")"
first_pid=""
second_pid=""
finish() {
  local pid
  for pid in $second_pid $first_pid; do
    # Each demo runs in a process group of its own: its app, service and bus end with it.
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for pid in $second_pid $first_pid; do
    for _ in $(seq 1 50); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; }; done
  echo "0 passed, 1 failed"
  exit 1
}

free_pair() {
  local p
  for p in $(seq "$1" 2 $(($1 + 98))); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && ! (exec 3<>"/dev/tcp/127.0.0.1/$((p + 1)))") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  return 1
}
first_port="${ZARNAPP_TEST_DEMO_PORT:-$(free_pair 11443)}" || fail "no free ports from 11443"
second_port="$(free_pair 11543)" || fail "no free ports from 11543"

# The scratch checkout.
co="$work/checkout"
mkdir -p "$co/scripts" "$co/build/tools/demo-service" "$work/bin" "$work/runtime"
chmod 700 "$work/runtime"
cp "$source_dir/scripts/run-demo" "$source_dir/scripts/open-demo-link" "$co/scripts/"
printf '#!/bin/sh\necho install-deps >> "%s/calls"\n' "$work" > "$co/scripts/install-deps"
printf '#!/bin/sh\necho "cmake $*" >> "%s/calls"\n' "$work" > "$work/bin/cmake"
chmod +x "$co/scripts/install-deps" "$work/bin/cmake"
ln -s "$build_dir/zarnapp" "$co/build/zarnapp"
ln -s "$build_dir/lib" "$co/build/lib"
ln -s "$build_dir/tools/demo-service/zarn-demo-service" "$co/build/tools/demo-service/zarn-demo-service"
# Signed in, past the getting-started pages: the demo keeps its token in its settings folder.
mkdir -p "$co/build/demo/config/zarnapp"
echo '{"accessToken": "demo-access-token"}' > "$co/build/demo/config/zarnapp/Q7XK2M9LT4.com.zarn.zarnapp.json"
echo '{"showGettingStarted": false}' > "$co/build/demo/config/zarnapp/settings.json"
export PATH="$work/bin:$PATH" XDG_RUNTIME_DIR="$work/runtime"
# The demo brings its own session bus; the launches here find its window on its socket.
unset ZARNAPP_DEMO_PORT ZARNAPP_BUILD_CONFIG DBUS_SESSION_BUS_ADDRESS

(cd "$co" && ZARNAPP_DEMO_PORT="$first_port" exec setsid scripts/run-demo > "$work/first.log" 2>&1) &
first_pid=$!
# Up once its window listens for later launches and its configuration names a service that answers.
for _ in $(seq 1 600); do
  ls "$work/runtime"/com.zarn.zarnapp.*.socket >/dev/null 2>&1 && "$co/scripts/open-demo-link" --check 2>/dev/null && break
  kill -0 "$first_pid" 2>/dev/null || fail "the first demo ended"
  sleep 0.1
done
"$co/scripts/open-demo-link" --check || fail "the first demo did not come up within 60 s"

demo="$co/build/demo"
calls_before="$(cat "$work/calls")"
# The demo's own files (the app makes its folders as it goes).
demo_files() { (cd "$demo" && ls -A | grep -E '^(build-config|service|run-demo)') }
files_before="$(demo_files)"
sums_before="$(cd "$demo" && sha256sum build-config.json run-demo.lock ca/*)"
log_before="$(cat "$demo/service.log")"
log_inode="$(stat -c %i "$demo/service.log")"

start=$(date +%s%N)
(cd "$co" && ZARNAPP_DEMO_PORT="$second_port" exec setsid scripts/run-demo > "$work/second.log" 2>&1) &
second_pid=$!
for _ in $(seq 1 200); do
  kill -0 "$second_pid" 2>/dev/null || break
  sleep 0.05
done
wait "$second_pid"
status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
kill -0 -- "-$second_pid" 2>/dev/null && fail "the second demo still runs after ${elapsed_ms} ms"
second_pid=""
said="$(cat "$work/second.log")"

[ "$status" -eq 1 ] || fail "the second demo exited $status, not 1"
[ "$elapsed_ms" -le 2000 ] || fail "the second demo took ${elapsed_ms} ms"
[[ "$said" == *"already running on port $first_port "* ]] || fail "the second demo did not name the running one's port"
[[ "$said" == *"close its window"* ]] || fail "the second demo did not say how to end the running one"
[ "$(cat "$work/calls")" = "$calls_before" ] || fail "the second demo installed or built: $(cat "$work/calls")"
[ "$(demo_files)" = "$files_before" ] || fail "files came or went in build/demo: $(demo_files)"
[ "$(cd "$demo" && sha256sum build-config.json run-demo.lock ca/*)" = "$sums_before" ] ||
  fail "the running demo's files changed"
[ "$(stat -c %i "$demo/service.log")" = "$log_inode" ] || fail "the running demo's service log was replaced"
[[ "$(cat "$demo/service.log")" == "$log_before"* ]] || fail "the running demo's service log was rewritten"
! (exec 3<>"/dev/tcp/127.0.0.1/$second_port") 2>/dev/null || fail "something listens on the second demo's port"

# The running demo's links still open: the launch is taken, and its main list opens the link.
"$co/scripts/open-demo-link" "zarnapp://open/meal" > "$work/link.log" 2>&1 || fail "the running demo's link was not taken"
for _ in $(seq 1 300); do
  grep -qx "zarnapp://open/meal" "$work/first.log" && break
  sleep 0.1
done
grep -qx "zarnapp://open/meal" "$work/first.log" || fail "the running demo's main list did not open the link"
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# Installs the build into a scratch prefix and meets the installed program as a user does: the
# files where the desktop looks for them, the program started from another folder through the
# link on the PATH, a press on a stock button heard, and a clean end on SIGTERM.
#
#   check_install.sh <build folder> <scratch folder>
set -euo pipefail
build=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

rm -rf "$scratch"
mkdir -p "$scratch/elsewhere" "$scratch/config"
prefix="$scratch/usr"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
"$here/check_tree.sh" "$prefix"

# Started as the menu starts it: by the name on the PATH, from a folder that is not its own, with
# a settings folder of the test's own.
# The session's private runtime folder, where the running program's socket lies; a short one, as
# a session's is, since a socket's path has room for 107 bytes only.
runtime=$(mktemp -d /tmp/selvio-install.XXXXXX)
trap 'cleanup; rm -rf "$runtime"' EXIT
export PATH="$prefix/bin:$PATH" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  XDG_RUNTIME_DIR="$runtime"
cd "$scratch/elsewhere"

# Headless, the window opens and SIGTERM closes it through its close sequence: status 0.
status=0
QT_QPA_PLATFORM=offscreen SELVIO_OUTPUT=sdl SDL_AUDIODRIVER=dummy timeout --preserve-status -k 5 -s TERM 2 selvioplayer ||
  status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status on SIGTERM"

# On a real X server, a press on stock button 0 is heard: SDL's disk driver records what the
# program plays, and a stock sound found beside the installed program leaves non-silent bytes.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
DISPLAY=":$(head -n 1 "$scratch/display")"
export DISPLAY

recording="$scratch/played.raw"
QT_QPA_PLATFORM=xcb SELVIO_OUTPUT=sdl SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$recording" selvioplayer \
  2>"$scratch/program.log" &
app=$!
pids+=("$app")
window=$(timeout 10 xdotool search --sync --onlyvisible --class selvioplayer | head -n 1) ||
  fail "the installed program's window did not appear: $(cat "$scratch/program.log")"
# Stock button 0: hot-spot at client pixels (36, 66), 129 x 87.
xdotool mousemove --window "$window" 100 109 click 1

heard=0
for _ in $(seq 50); do
  if [ -f "$recording" ] && [ "$(tr -d '\0' <"$recording" | head -c 1 | wc -c)" -gt 0 ]; then
    heard=1
    break
  fi
  sleep 0.1
done
[ "$heard" -eq 1 ] || fail "a press on stock button 0 played nothing: the installed program did not find its sounds"

# A shortcut's command reaches the running program, by the command client and by the program
# itself, as keys bound before the client existed run it.
selvioplayer-ctl --stop-all || fail "selvioplayer-ctl --stop-all was not taken by the running program"
selvioplayer --stop-all || fail "selvioplayer --stop-all was not taken by the running program"

kill -TERM "$app"
status=0
timeout 10 tail --pid="$app" -f /dev/null || fail "the installed program did not end on SIGTERM"
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status on SIGTERM"
echo "installed program starts from another folder, plays a stock button and ends cleanly"

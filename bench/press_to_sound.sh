#!/usr/bin/env bash
# Press-to-sound, dropouts and start-up through real sound servers that this script starts for
# itself: a private PulseAudio and a private PipeWire (with pipewire-pulse and WirePlumber under a
# D-Bus session of its own), each with a null sink at 48 kHz float stereo, and an X server (Xvfb).
# Nothing of the user's desktop is touched: every runtime and settings folder is a temporary one.
#
#   bench/press_to_sound.sh [BUILD_DIR] [--presses N] [--jingles N] [--starts N] [--stops N] [--servers "pulseaudio pipewire"]
#                           [--player-env NAME=VALUE] [--server-rt] [-- player arguments]
#
# --server-rt also makes the servers' main threads real-time (a diagnosis: both servers carry a
# client's audio through their main thread, which otherwise runs at ordinary priority).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
[ $# -gt 0 ] && shift
servers="pulseaudio pipewire"
server_rt=
measure_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --servers) servers=$2; shift 2 ;;
    --server-rt) server_rt=1; shift ;;
    --) measure_args+=("$@"); break ;;
    *) measure_args+=("$1" "$2"); shift 2 ;;
  esac
done

work=$(mktemp -d /tmp/press_to_sound.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The player reads its stock sounds from db/ beside its executable: a copy of its own gets the
# benchmark's sounds there. The command client beside it is measured too.
mkdir -p "$work/player/db" "$work/config"
cp "$build/selvioplayer" "$build/selvioplayer-ctl" "$work/player/"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
# The player goes through the server under test: no output is forced.
unset SELVIO_OUTPUT SDL_AUDIODRIVER

wait_for() {  # wait_for SECONDS COMMAND...: polls the command until it succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || { echo "timed out waiting for: $*" >&2; return 1; }
    sleep 0.1
  done
}

display=:$((50 + RANDOM % 200))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
wait_for 10 xdpyinfo

measure() {  # measure LABEL
  "$build/bench/press_to_sound" --player "$work/player/selvioplayer" --plain "$build/bench/plain_window" \
    --client "$work/player/selvioplayer-ctl" --sink bench --label "$1" "${measure_args[@]}"
  "$build/bench/heard_clock" --sink bench --label "$1"
}

run_pulseaudio() {
  local rt=$work/pulse-rt
  mkdir -p "$rt" && chmod 700 "$rt"
  # -n: no default script, only the modules named here; as root it warns and goes on.
  HOME=$rt XDG_RUNTIME_DIR=$rt pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$rt/native" \
    -L "module-null-sink sink_name=bench rate=48000 channels=2 format=float32le" >"$work/pulseaudio.log" 2>&1 &
  local server=$!
  PULSE_SERVER=unix:$rt/native wait_for 10 pactl info
  PULSE_SERVER=unix:$rt/native pactl set-default-sink bench
  [ -z "$server_rt" ] || chrt -f -p 6 "$server"
  echo "PulseAudio $(pulseaudio --version | awk '{print $2}'), null sink 48 kHz float stereo${server_rt:+, main thread real-time}"
  PULSE_SERVER=unix:$rt/native XDG_RUNTIME_DIR=$rt measure PulseAudio
  kill "$server"; wait "$server" 2>/dev/null || true
}

run_pipewire() {
  local rt=$work/pipewire-rt
  mkdir -p "$rt" && chmod 700 "$rt"
  # The recorder asks pipewire-pulse for 2 ms blocks, which it would round up to its 5.3 ms
  # minimum and so blur the moment of the first sample: the instrument's own setting, read from
  # the private settings folder; the player does not go through pipewire-pulse. The graph's cycle
  # stays the player's own 128 frames: the recorder may not make it shorter.
  mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d"
  cat >"$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d/recorder.conf" <<EOF
pulse.properties = { pulse.min.req = 64/48000 pulse.min.frag = 64/48000 pulse.min.quantum = 128/48000 }
EOF
  cat >"$work/pipewire-session.sh" <<EOF
set -eu
export XDG_RUNTIME_DIR=$rt PIPEWIRE_RUNTIME_DIR=$rt HOME=$rt
pipewire >"$work/pipewire.log" 2>&1 &
pw=\$!
# WirePlumber and pipewire-pulse give up when PipeWire does not answer yet.
until [ -S "$rt/pipewire-0" ]; do sleep 0.05; done
wireplumber >"$work/wireplumber.log" 2>&1 &
pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
pp=\$!
trap 'kill \$(jobs -p) 2>/dev/null' EXIT
for i in \$(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
# pipewire-pulse answers before its own link to PipeWire is ready: until then it refuses the
# module ("Not supported"), so the load is tried again for a while.
for i in \$(seq 50); do
  pactl load-module module-null-sink sink_name=bench rate=48000 channels=2 format=float32le >/dev/null 2>&1 && break
  sleep 0.1
done
for i in \$(seq 100); do pactl list short sinks | grep -q bench && break; sleep 0.1; done
pactl set-default-sink bench
[ -z "$server_rt" ] || { chrt -f -p 6 \$pp; chrt -f -p 6 \$pw; }
echo "PipeWire \$(pipewire --version | awk '/Linked/ {print \$4}'), null sink 48 kHz float stereo${server_rt:+, main threads real-time}"
"$build/bench/press_to_sound" --player "$work/player/selvioplayer" --plain "$build/bench/plain_window" \
  --client "$work/player/selvioplayer-ctl" --sink bench --label PipeWire ${measure_args[*]+$(printf '%q ' "${measure_args[@]}")}
"$build/bench/heard_clock" --sink bench --label PipeWire
EOF
  dbus-run-session -- bash "$work/pipewire-session.sh" 2> >(grep -v 'Failed to set fd limit' >&2)
}

for server in $servers; do
  "run_$server"
done

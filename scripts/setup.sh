#!/usr/bin/env bash
# Installs everything the player, its tests and its benchmark need on a Debian machine.
# Idempotent: packages already present are left alone, so running it before every build is cheap.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  # the checks CI runs beside the build: the scripts' and the end-to-end test's linters
  shellcheck black flake8
  # fuzz targets: clang with libFuzzer and the sanitizers' runtime
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libgl-dev
  libsdl2-dev libsndfile1-dev libebur128-dev libsoxr-dev
  # the second, independent loudness meter the tests compare with
  ffmpeg
  fonts-dejavu-core
  # the locales' sources: a test makes a locale whose decimal point is a comma
  locales
  # the font configuration, read ahead at start-up
  libfontconfig-dev
  # end-to-end and packaging checks
  xvfb xauth xdotool openbox x11-utils imagemagick desktop-file-utils dpkg-dev file python3
  # manual page, Debian and AppStream checks of the package
  help2man man-db lintian appstream
  # output through the sound server's own API, its tests and the press-to-sound benchmark
  libpulse-dev libpipewire-0.3-dev pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon libxtst-dev
  # remote start: OSC through liblo, its oscsend/oscdump for the tests, PipeWire's MIDI tools
  liblo-dev liblo-tools pipewire-bin libasound2-dev alsa-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Checks an installed tree under PREFIX (the folder that holds bin/, lib/ and share/): the program
# on the PATH, its stock sounds where it looks for them (db/ beside the real executable), the
# menu entry and the icons of the hicolor theme.
set -euo pipefail
prefix=$1

fail() { echo "FAIL: $*" >&2; exit 1; }

link="$prefix/bin/selvioplayer"
[ -L "$link" ] || fail "$link is not a link to the program"
exe=$(readlink -f "$link")
[ "$exe" = "$(readlink -f "$prefix/lib/selvioplayer/selvioplayer")" ] ||
  fail "$link leads to $exe, not to lib/selvioplayer/selvioplayer"
[ -f "$exe" ] && [ -x "$exe" ] || fail "$exe is not an executable file"

# The program reads <its own folder>/db/NN.kfa.
db="$(dirname "$exe")/db"
for n in $(seq -w 0 13); do
  [ -f "$db/$n.kfa" ] && [ -s "$db/$n.kfa" ] || fail "stock sound $db/$n.kfa is missing or empty"
done
count=$(find -L "$db" -maxdepth 1 -type f | wc -l)
[ "$count" -eq 14 ] || fail "$db holds $count files, expected the 14 stock sounds"

desktop="$prefix/share/applications/selvioplayer.desktop"
[ -f "$desktop" ] || fail "menu entry $desktop is missing"
desktop-file-validate "$desktop" || fail "$desktop does not pass desktop-file-validate"
grep -qx 'Exec=selvioplayer' "$desktop" || fail "$desktop does not start selvioplayer"
grep -qx 'Icon=selvioplayer' "$desktop" || fail "$desktop does not name the selvioplayer icon"

for size in 16 32 48; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/selvioplayer.png"
  [ -f "$png" ] || fail "icon $png is missing"
  got=$(identify -format '%m %wx%h' "$png") || fail "icon $png cannot be read"
  [ "$got" = "PNG ${size}x${size}" ] || fail "icon $png is '$got', expected 'PNG ${size}x${size}'"
done
echo "installed tree under $prefix is complete"

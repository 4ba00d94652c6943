#!/usr/bin/env bash
# Checks an installed tree under PREFIX (the folder that holds bin/, lib/ and share/): the program
# on the PATH, answering --version without a display, its stock sounds where it looks for them
# (db/ beside the real executable), the command client on the PATH with no Qt among its libraries,
# the menu entry, the icons of the hicolor theme, the AppStream
# metainfo, the manual page, the copyright file and the changelog.
set -euo pipefail
prefix=$1

fail() { echo "FAIL: $*" >&2; exit 1; }

link="$prefix/bin/selvioplayer"
[ -L "$link" ] || fail "$link is not a link to the program"
exe=$(readlink -f "$link")
[ "$exe" = "$(readlink -f "$prefix/lib/selvioplayer/selvioplayer")" ] ||
  fail "$link leads to $exe, not to lib/selvioplayer/selvioplayer"
[[ -f "$exe" && -x "$exe" ]] || fail "$exe is not an executable file"

# The program is one executable: no module of its own beside it.
[ ! -e "$(dirname "$exe")/window" ] || fail "$(dirname "$exe")/window is left from the window's module"

# The command client: an executable on the PATH that links the C and C++ libraries alone, answering
# --version (the program's version) and --help without a display.
client="$prefix/bin/selvioplayer-ctl"
[[ -f "$client" && -x "$client" ]] || fail "$client is not an executable file"
needed=$(readelf -d "$client" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for library in $needed; do
  case $library in
    libc.so.* | libstdc++.so.* | libgcc_s.so.* | libm.so.*) ;;
    *) fail "$client links $library: it is to load the C and C++ libraries alone" ;;
  esac
done
client_help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$client" --help) || fail "$client --help failed"
for command in --press --stop --stop-all --fade --fade-all; do
  grep -q -- "  $command" <<<"$client_help" || fail "$client --help does not list $command"
done

# The program reads <its own folder>/db/NN.kfa.
db="$(dirname "$exe")/db"
for n in $(seq -w 0 13); do
  [[ -f "$db/$n.kfa" && -s "$db/$n.kfa" ]] || fail "stock sound $db/$n.kfa is missing or empty"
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
# The installed program tells its version from a terminal with no display, and it is the
# version of the changelog's latest entry.
version_line=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$link" --version | head -n 1) ||
  fail "$link --version failed"
doc="$prefix/share/doc/selvioplayer"
[ -f "$doc/changelog.gz" ] || fail "$doc/changelog.gz is missing"
latest=$(zcat "$doc/changelog.gz" | head -n 1 | sed -n 's/^selvioplayer (\([^)]*\)).*/\1/p')
[ -n "$latest" ] || fail "$doc/changelog.gz does not start with a selvioplayer entry"
[ "$version_line" = "selvioplayer $latest" ] ||
  fail "--version says '$version_line', the changelog's latest entry is $latest"
client_version=$(env -u DISPLAY "$client" --version | head -n 1) || fail "$client --version failed"
[ "$client_version" = "selvioplayer-ctl $latest" ] ||
  fail "$client --version says '$client_version', the changelog's latest entry is $latest"
# Read whole before it is searched: grep -q leaves at the first match, and the program, still
# writing, would die of the closed pipe.
help_text=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$link" --help) ||
  fail "$link --help failed"
grep -q -- '--version' <<<"$help_text" || fail "$link --help does not list --version"

[ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "$doc/copyright is not in Debian's machine-readable format"
grep -qx 'License: Expat' "$doc/copyright" || fail "$doc/copyright does not name the Expat (MIT) licence"

# The manual pages: present, compressed, and read by man without a warning.
for page in selvioplayer selvioplayer-ctl; do
  manual="$prefix/share/man/man1/$page.1.gz"
  [ -f "$manual" ] || fail "manual page $manual is missing"
  gzip -t "$manual" || fail "$manual is not a valid gzip file"
  zcat "$manual" | grep -q '^\.SH NAME' || fail "$manual has no NAME section"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null) ||
    fail "man cannot read $manual: $warnings"
  [ -z "$warnings" ] || fail "man warns about $manual: $warnings"
done

# The metainfo passes AppStream's own check and leads to the menu entry installed beside it.
metainfo="$prefix/share/metainfo/gr.mernak.selvioplayer.metainfo.xml"
[ -f "$metainfo" ] || fail "metainfo $metainfo is missing"
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null ||
  fail "$metainfo does not pass appstreamcli validate: $(appstreamcli validate --no-net --pedantic "$metainfo")"
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ -f "$prefix/share/applications/$launchable" ] ||
  fail "$metainfo launches '$launchable', which is not installed in share/applications"
grep -q '<summary xml:lang="el">' "$metainfo" || fail "$metainfo has no Greek summary"
echo "installed tree under $prefix is complete"

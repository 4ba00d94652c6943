#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its control fields, runs lintian on it, unpacks it
# into a scratch root and checks the installed tree there as a user gets it.
#
#   check_deb.sh <build folder> <scratch folder> <version>
set -euo pipefail
build=$1
scratch=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/root"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch/out/selvioplayer_${version}_"*.deb)
[ -f "${debs[0]}" ] || fail "no selvioplayer_${version}_*.deb in $scratch/out"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = selvioplayer ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version is '$(field Version)'"
depends=$(field Depends)
for needed in libc6 libqt6widgets6 libqt6gui6 libqt6core6 libsdl2 libsndfile1 qt6-qpa-plugins; do
  grep -q "$needed" <<<"$depends" || fail "Depends ($depends) does not name $needed"
done

# Everything lies under /usr.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -vx '\./' || true)
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"

# Debian's own package checker has nothing to say: no error, no warning. (Root runs it in CI;
# --allow-root only silences lintian's note about that.)
lint=$(lintian --allow-root "$deb" 2>&1) || fail "lintian failed on $(basename "$deb"): $lint"
[ -z "$lint" ] || fail "lintian reports on $(basename "$deb"):
$lint"

dpkg -x "$deb" "$scratch/root"
"$here/check_tree.sh" "$scratch/root/usr"
# AppStream reads the whole tree as a software centre does: metainfo, menu entry and icon together.
appstreamcli validate-tree --no-net --pedantic "$scratch/root" >"$scratch/appstream.log" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$scratch/appstream.log")"
echo "$(basename "$deb") unpacks into a complete tree"

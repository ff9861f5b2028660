#!/usr/bin/env bash
# The Debian packages: builds libriffmeta0, libriffmeta-dev and riffmeta from
# a copy of the tree with dpkg-buildpackage, has lintian find no error,
# installs the three packages on this machine, runs the installed tool on
# samples/, builds the pkg-config and find_package hosts against the
# installed files and runs them, checks that the tool still finds the module
# without the development package, and removes the packages again, also when
# a step fails. Packages of riffmeta installed before are left alone: the
# check refuses to run instead of replacing them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
jobs=${JOBS:-$(nproc)}
packages=(libriffmeta0 libriffmeta-dev riffmeta)

fail() { echo "85-debian: $*" >&2; exit 1; }
phase_start=$SECONDS
phase() { echo "85-debian: $1 in $((SECONDS - phase_start)) s" >&2; phase_start=$SECONDS; }
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# apt-get waits for the dpkg lock that parallel installs may hold.
apt() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@"; }
installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }
# Known to dpkg in any state but purged (installed, half-installed, config files).
known() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) || return 1
    [ -n "$status" ] && [ "$status" != not-installed ]
}

# The packaging tools, then what debian/control says the build needs.
bash "$root/scripts/setup.sh" dpkg-dev debhelper lintian fakeroot pkgconf make gcc cmake ninja-build man-db
missing=$(cd "$root" && dpkg-checkbuilddeps 2>&1 | sed -n 's/.*Unmet build dependencies: //p' |
    sed 's/([^)]*)//g; s/|[^,]*//g; s/,/ /g')
[ -z "$missing" ] || bash "$root/scripts/setup.sh" $missing
phase "setup"

# One run at a time on a machine: the packages are the machine's.
exec 9>/run/lock/riffmeta-85-debian.lock
flock -w 900 9 || fail "another run of this check holds the lock"
for package in "${packages[@]}"; do
    ! known "$package" || fail "$package is installed already; remove it first (this check would replace it)"
done
we_installed=0
cleanup() {
    local status=$?
    if [ $we_installed = 1 ]; then
        # apt-get knows a package of a local file only while it is installed.
        local present=()
        for package in "${packages[@]}"; do
            ! known "$package" || present+=("$package")
        done
        [ ${#present[@]} -eq 0 ] || apt purge "${present[@]}" >>"$work/apt.log" 2>&1 || true
        for package in "${packages[@]}"; do
            ! known "$package" || { echo "85-debian: could not remove $package" >&2; status=1; }
        done
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT

# The working tree as it stands, in a folder of its own: dpkg-buildpackage
# writes the packages beside it.
mkdir "$work/riffmeta"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} find {} -maxdepth 0 -type f -print0 2>/dev/null |
    tar --null -cf - -T -) | tar -xf - -C "$work/riffmeta"
(cd "$work/riffmeta" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; fail "dpkg-buildpackage failed"; }
phase "dpkg-buildpackage (with the package's test of the samples)"

# The upstream part of the package version is the project's version.
project_version=$(sed -n 's/^project(riffmeta VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
package_version=$(cd "$work/riffmeta" && dpkg-parsechangelog -SVersion)
[ "${package_version%-*}" = "$project_version" ] ||
    fail "debian/changelog is at $package_version, the project at $project_version"
changes=$work/riffmeta_${package_version}_$(dpkg --print-architecture).changes
debs=()
for package in "${packages[@]}"; do
    deb=$work/${package}_${package_version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || fail "no $package package was built"
    debs+=("$deb")
done

# No runpath of the packaged files, or of the tree they were built in, that
# the loader could take as the working folder or that names a fixed folder.
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/unpacked"; done
bash "$root/tests/check_runpaths.sh" --no-absolute "$work/unpacked" >"$work/runpaths.txt" ||
    { cat "$work/runpaths.txt" >&2; fail "a packaged runpath can name the working folder or an absolute folder"; }
bash "$root/tests/check_runpaths.sh" "$work/riffmeta/debian/build/bin" "$work/riffmeta/debian/build/lib" \
    >"$work/runpaths.txt" || { cat "$work/runpaths.txt" >&2; fail "a runpath of the package's build tree can name the working folder"; }

# Not an upload to Debian: there is no bug of an intent to package to close.
lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$changes" >"$work/lintian.txt" 2>&1 ||
    { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
grep -E '^[EW]: ' "$work/lintian.txt" | sed 's/^/85-debian: lintian: /' >&2 || true
phase "lintian"

# Installed on the machine, from the files just built.
chmod 755 "$work"
we_installed=1
apt install --no-install-recommends "${debs[@]}" >>"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get could not install the packages"; }
for package in "${packages[@]}"; do installed "$package" || fail "$package did not install"; done
phase "install"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch
tool=/usr/bin/riffmeta
[ "$(command -v riffmeta)" = "$tool" ] || fail "riffmeta is not $tool on PATH"
"$tool" --version | grep -qx "riffmeta $project_version" || fail "--version: $("$tool" --version | head -1)"
"$tool" --version | grep -qx "module: $libdir/libriffmeta.so" ||
    fail "the tool did not load the installed module: $("$tool" --version | grep module:)"
# dpkg-buildpackage sets SOURCE_DATE_EPOCH to the changelog's date, so the
# packaged module answers that as its build date and time.
stamp=$(cd "$work/riffmeta" && dpkg-parsechangelog -STimestamp)
built="module built: $(LC_ALL=C date -u -d "@$stamp" '+%b %e %Y %H:%M:%S')"
"$tool" --version | grep -qxF "$built" ||
    fail "the packaged module does not answer the changelog's date ($built): $("$tool" --version | grep built)"
quoted=$(bash "$root/scripts/readme_quote.sh")
[ "$(cd "$root" && "$tool" samples)" = "$quoted" ] || fail "the installed tool does not print the README's output for samples/"
[ "$(man -w riffmeta)" = /usr/share/man/man1/riffmeta.1.gz ] || fail "no man page for riffmeta"
[ "$(man -w 5 riffmeta-json)" = /usr/share/man/man5/riffmeta-json.5.gz ] || fail "no man page for riffmeta-json(5)"

# The two hosts of tests/install/, against the installed files only.
mkdir "$work/pkg_config"
make -s -C "$work/pkg_config" -f "$root/tests/install/pkg_config/Makefile" >/dev/null
module=$(cat "$work/pkg_config/module_path.txt")
[ "$(readlink -f "$module")" = "$libdir/libriffmeta.so.$project_version" ] || fail "pkg-config's module is $module"
"$work/pkg_config/host" "$module" "$root/samples/tone.wav" 225 44100 >"$work/pc.txt" ||
    { cat "$work/pc.txt" >&2; fail "the pkg-config host"; }
cmake -S "$root/tests/install/find_package" -B "$work/find_package" -G Ninja -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$work/find_package" >/dev/null
module=$(cat "$work/find_package/module_path.txt")
[ "$module" = "$libdir/libriffmeta.so.$project_version" ] || fail "riffmeta::riffmeta points at $module"
[ "$(cat "$work/find_package/tool_path.txt")" = "$tool" ] || fail "riffmeta::tool is $(cat "$work/find_package/tool_path.txt")"
"$work/find_package/host" "$module" "$root/samples/clip.avi" 187 "Three frames" >"$work/fp.txt" ||
    { cat "$work/fp.txt" >&2; fail "the find_package host"; }
phase "the tool, the man page and both hosts"

# A machine with the tool but not the development package.
apt purge libriffmeta-dev >>"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "could not remove libriffmeta-dev"; }
"$tool" --version | grep -qx "module: $libdir/libriffmeta.so.${project_version%%.*}" ||
    fail "without libriffmeta-dev the tool did not load $libdir/libriffmeta.so.${project_version%%.*}"
(cd "$root" && "$tool" samples/clip.avi) | grep -q 'stream_name: Camera' || fail "without libriffmeta-dev the tool read nothing"
phase "the tool without the development package"

echo "85-debian: ${packages[*]} $package_version built, lintian-clean of errors, installed, used and removed" >&2

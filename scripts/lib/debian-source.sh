# Debian's source packages for the libraries built here, sourced by
# scripts/win-deps and scripts/linux-deps. The caller defines say() for its
# progress (stderr), work (where sources are unpacked) and key_base (what
# every key of its libraries depends on: compilers, toolchain).
# shellcheck shell=bash

cache=${XDG_CACHE_HOME:-$HOME/.cache}/kolt-linewise
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# A deb-src entry for each deb entry of the machine's own apt sources, in a
# file of its own, unless the source package PKG is known already.
ensure_sources() {  # pkg
  apt-cache showsrc "$1" 2>/dev/null | grep -c "^Package: $1\$" >/dev/null && return 0
  local list=/etc/apt/sources.list.d/kolt-linewise-src.sources
  say "adding deb-src entries in $list"
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$list" ] || continue
      awk 'BEGIN { RS=""; ORS="\n\n" }
           /(^|\n)Types:[^\n]*(^| )deb( |\n|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done
    if [ -f /etc/apt/sources.list ]; then
      awk '$1 == "deb" {
             uri = $2; i = 3
             if ($2 ~ /^\[/) { while ($i !~ /\]$/ && i <= NF) i++; uri = $(i + 1); i += 2 }
             else uri = $2
             printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", uri, $i
             for (j = i + 1; j <= NF; j++) printf " %s", $j
             printf "\n\n" }' /etc/apt/sources.list
    fi
  } | $sudo tee "$list" >/dev/null
  $sudo apt-get update -q >&2
}

version_of() {  # pkg
  local ver
  ver=$(apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -1)
  [ -n "$ver" ] || { say "no source package $1 in the apt sources"; return 1; }
  echo "$ver"
}

# Unpacks a source package, Debian's patches applied, into the work folder;
# prints its folder.
unpack() {  # pkg version
  local pkg=$1 ver=$2 dir
  dir=$work/$pkg-$ver
  if [ ! -f "$dir/.unpacked" ]; then
    mkdir -p "$work"
    rm -rf "$dir"
    (cd "$work" && apt-get source -q --download-only "$pkg=$ver" >&2 &&
      dpkg-source --no-check -x "${pkg}_${ver#*:}.dsc" "$dir" >&2)
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# The key: the package's version, key_base, the options and the steps that
# build it (the caller's function build_NAME).
key_of() {  # name version options...
  local name=$1 ver=$2
  shift 2
  echo "$name-$ver-$(printf '%s\n' "${key_base[@]}" "$(declare -f "build_$name")" "$@" |
    sha256sum | cut -c1-12)"
}

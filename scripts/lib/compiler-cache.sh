# The compiler cache, sourced by scripts/build and scripts/package-deb: ccache,
# when installed, in front of the compilers CMake configures, its files kept
# between runs under the user's cache. What the environment sets stays.
# shellcheck shell=bash
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kolt-linewise/ccache}
  # Paths below the tree count relative to it, so clones in other folders
  # share the cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd -P)}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi

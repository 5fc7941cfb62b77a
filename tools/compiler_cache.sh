# Sourced by the build scripts. With ccache installed, builds go through it,
# keyed by paths relative to the checkout so that clones in other folders
# share the cache; OESQX_LAUNCHER holds the CMake arguments for it.
OESQX_LAUNCHER=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  OESQX_LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Sourced by the build scripts. configure_build DIR [CMAKE ARGS...] configures
# DIR: build/ is configured the same way by tools/simulate.sh and
# tools/test.sh, so that running one after the other compiles nothing again.
# ccache, when installed, keeps objects across build folders and clones.
configure_build() {
    local dir=$1
    shift
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        export CCACHE_BASEDIR="$PWD"
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$dir" -DKDX_WERROR=ON "${launcher[@]}" "$@" >/dev/null
}

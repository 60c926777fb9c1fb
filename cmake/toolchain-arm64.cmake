# 64-bit Raspberry Pi OS or Debian arm64 (Pi 3, 4, 5): tools/cross.sh arm64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KDX_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)

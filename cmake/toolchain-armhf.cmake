# 32-bit Raspberry Pi OS or Debian armhf: tools/cross.sh armhf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KDX_CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
# Files past 2 GiB and 64-bit inode numbers on a 32-bit system. Not
# _TIME_BITS=64: bookworm's armhf libgpiod is built with a 32-bit time_t and
# its event timestamps would be read wrong.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

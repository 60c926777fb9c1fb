# Shared part of the cross toolchains (cmake/toolchain-ARCH.cmake sets
# KDX_CROSS_TRIPLET first): Debian's multiarch, where the target's headers and
# libraries sit beside the build machine's in /usr/include/TRIPLET and
# /usr/lib/TRIPLET, so there is no separate system root. tools/cross.sh
# installs the packages (crossbuild-essential-ARCH, qtbase5-dev:ARCH, ...).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KDX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KDX_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KDX_CROSS_TRIPLET})

# Libraries and CMake packages only from the target's folders; programs
# (moc, uic, help2man) from the build machine. Qt's target packages name
# moc and uic as /usr/lib/qt5/bin/*, which the native qtbase5-dev-tools
# provides.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (libgpiod, libsystemd) reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${KDX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

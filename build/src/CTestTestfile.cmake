# CMake generated Testfile for 
# Source directory: /work/main/src
# Build directory: /work/main/build/src
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
subdirs("platform/core")
subdirs("listing")
subdirs("settings")
subdirs("cli")
subdirs("platform/widgets")
subdirs("infowindows")
subdirs("settings/dialog")
subdirs("mainwindow")
subdirs("app")

# CMake generated Testfile for 
# Source directory: /work/main/src/settings/dialog
# Build directory: /work/main/build/src/settings/dialog
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.

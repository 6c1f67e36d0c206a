src/platform/core/quillorn-platform-core_autogen/timestamp: \
  /work/main/src/platform/core/CMakeLists.txt \
  /work/main/src/platform/core/PieceFile.cpp \
  /work/main/src/platform/core/PieceFile.h \
  /work/main/src/platform/core/TextEditorLauncher.cpp \
  /work/main/src/platform/core/TextEditorLauncher.h \
  /usr/bin/cmake

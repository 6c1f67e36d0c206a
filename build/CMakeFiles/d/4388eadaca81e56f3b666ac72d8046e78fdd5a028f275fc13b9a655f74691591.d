src/settings/quillorn-settings_autogen/timestamp: \
  /work/main/src/settings/CMakeLists.txt \
  /work/main/src/settings/Captions.cpp \
  /work/main/src/settings/Captions.h \
  /work/main/src/settings/SettingsStore.cpp \
  /work/main/src/settings/SettingsStore.h \
  /usr/bin/cmake

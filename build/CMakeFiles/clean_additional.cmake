# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "RelWithDebInfo")
  file(REMOVE_RECURSE
  "src/listing/CMakeFiles/quillorn-listing_autogen.dir/AutogenUsed.txt"
  "src/listing/CMakeFiles/quillorn-listing_autogen.dir/ParseCache.txt"
  "src/listing/quillorn-listing_autogen"
  "src/platform/core/CMakeFiles/quillorn-platform-core_autogen.dir/AutogenUsed.txt"
  "src/platform/core/CMakeFiles/quillorn-platform-core_autogen.dir/ParseCache.txt"
  "src/platform/core/quillorn-platform-core_autogen"
  "src/settings/CMakeFiles/quillorn-settings_autogen.dir/AutogenUsed.txt"
  "src/settings/CMakeFiles/quillorn-settings_autogen.dir/ParseCache.txt"
  "src/settings/quillorn-settings_autogen"
  )
endif()

# Warnings for the project's own targets (not for JUCE's sources).
add_library(vyr_warnings INTERFACE)
target_compile_options(vyr_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough -Wno-unused-parameter
  # GCC's spelling; Clang (used for the fuzz targets) has no "=local" form.
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(VYR_WERROR)
  target_compile_options(vyr_warnings INTERFACE -Werror)
endif()

# Warnings for the project's own targets (not for JUCE's sources).
add_library(vyr_warnings INTERFACE)
target_compile_options(vyr_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
  -Wformat=2 -Wimplicit-fallthrough -Wno-unused-parameter)
if(VYR_WERROR)
  target_compile_options(vyr_warnings INTERFACE -Werror)
endif()

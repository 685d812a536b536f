# Sanitizers apply to everything built here, JUCE included, so that the
# instrumented code and its runtime see every allocation.
if(VYR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(VYR_SANITIZED=1)
endif()
if(VYR_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(VYR_SANITIZED=1)
endif()

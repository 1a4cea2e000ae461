add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(QUORIN_DEBUG=1)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(QUORIN_UNITY_BUILD)
  # A batch includes its sources, so the compiler takes a test fixture in an anonymous namespace
  # for one in a header and warns about every test derived from it; file by file it does not.
  add_compile_options(-Wno-subobject-linkage)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(QUORIN_DEBUG=1)
endif()

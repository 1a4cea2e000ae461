add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(QUORIN_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A batch includes its sources, so the compiler takes a test fixture in an anonymous namespace
  # for one in a header and warns about every test derived from it; file by file it does not.
  add_compile_options(-Wno-subobject-linkage)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(QUORIN_DEBUG=1)
endif()
if(QUORIN_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # At -O2 GCC 12 takes the move of a std::variant or std::optional holding a vector (a Result, an
  # optional spec) for a read of uninitialized memory, in code where every path initializes it. The
  # sanitized flavours build at -O0 and -O1 and are not misled. Reads of variables that are never
  # initialized are still reported (-Wuninitialized).
  add_compile_options(-Wno-maybe-uninitialized)
endif()

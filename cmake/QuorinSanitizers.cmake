if(QUORIN_SANITIZE STREQUAL "")
  return()
endif()
# Debug information comes from the build type's flags (QUORIN_DEBUG_INFO): line tables are all a
# sanitizer's stack trace needs.
set(_flags -fsanitize=${QUORIN_SANITIZE} -fno-omit-frame-pointer)
# These flavours' objects are only ever run by the tests, so the build type's -O2 is overridden:
# unoptimised, an ASan + UBSan object compiles in about two thirds of the time, and the tests still
# run well inside their limits. ThreadSanitizer keeps -O1, the level its authors recommend: at -O0
# its objects took longer to compile, not less (six library batches: 9 % more CPU time).
if(QUORIN_SANITIZE STREQUAL "thread")
  add_compile_options(-O1)
else()
  add_compile_options(-O0)
endif()
if(QUORIN_SANITIZE MATCHES "undefined")
  list(APPEND _flags -fno-sanitize-recover=undefined)
endif()
add_compile_options(${_flags})
add_link_options(${_flags})
add_compile_definitions(QUORIN_SANITIZED=1)
if(QUORIN_SANITIZE STREQUAL "thread")
  add_compile_definitions(QUORIN_TSAN=1)
endif()
if(QUORIN_SANITIZE MATCHES "address")
  # Every test runs in a process of its own, and a position-independent executable spends most of
  # its start resolving the instrumented globals' relocations: linked at a fixed address, a test
  # program starts in half the time.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

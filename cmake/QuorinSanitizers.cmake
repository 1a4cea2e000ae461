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
# Every program links every module it uses in, so what each object carries is paid some eighty
# times over on disk: a full ASan + UBSan build reached 15 GB and once filled a build machine's disk.
# The debug information stays, compressed (sanitizer reports still read their files and lines from
# it). ASan's redzones and descriptors around globals were most of each program's data, because
# UBSan gives every check a small global of its own; overflows of globals go unchecked without
# them. Together: a test program of 309 MB became 139 MB.
add_compile_options(-gz)
add_link_options(-Wl,--compress-debug-sections=zlib)
if(QUORIN_SANITIZE MATCHES "address")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("SHELL:-mllvm -asan-globals=0")
  else()
    add_compile_options(--param=asan-globals=0)
  endif()
endif()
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

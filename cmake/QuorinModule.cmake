# One static library per module, its tests in one GoogleTest program registered with ctest under
# the module's folder name as label (`ctest -L dispatch`, `ctest -L FileModel`).
#
#   quorin_add_module(<target> [LABEL <label>] [DEPS <targets>...] [TEST_DEPS <targets>...] [TSAN]
#                     [SLOW_TESTS <Suite or Suite.Name>...] [EXCLUDE <regex>])
#
# Sources: every .cpp below the module folder except tests/, fuzz/, bench/ and module/ (the code of a
# codec module, see QuorinCodecModules.cmake) and the paths EXCLUDE matches (code the module's folder
# builds into a library of its own, with other dependencies). Tests: tests/*.cpp;
# a tests/main.cpp replaces the default GoogleTest main. TSAN also runs the tests in the
# ThreadSanitizer build (target `tsan_tests`, label "tsan"). SLOW_TESTS run in shards of their own
# (see quorin_add_test_shards).

set(QUORIN_INCLUDE_ROOTS "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/package/Sources")
# The leak check of a test program that makes a Qt application object: see the suppression file.
set(QUORIN_QT_TEST_LSAN_OPTIONS
    "LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=${PROJECT_SOURCE_DIR}/cmake/qt-teardown.lsan.supp")
set_property(GLOBAL PROPERTY QUORIN_TSAN_TEST_TARGETS "")

macro(quorin_add_subdirectories)
  foreach(_pattern ${ARGN})
    file(GLOB _candidates LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/${_pattern}")
    list(SORT _candidates)
    foreach(_dir ${_candidates})
      if(IS_DIRECTORY "${_dir}" AND EXISTS "${_dir}/CMakeLists.txt")
        add_subdirectory("${_dir}")
      endif()
    endforeach()
  endforeach()
endmacro()

function(quorin_module_sources out_var dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER _all EXCLUDE REGEX "/(tests|fuzz|bench|module)/")
  set(${out_var} ${_all} PARENT_SCOPE)
endfunction()

function(quorin_add_module target)
  cmake_parse_arguments(M "TSAN" "LABEL;EXCLUDE" "DEPS;TEST_DEPS;SLOW_TESTS" ${ARGN})
  if(NOT M_LABEL)
    get_filename_component(M_LABEL "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  endif()
  quorin_module_sources(_sources "${CMAKE_CURRENT_SOURCE_DIR}")
  if(M_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "${M_EXCLUDE}")
  endif()
  set(_has_cpp FALSE)
  foreach(_s ${_sources})
    if(_s MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC ${QUORIN_INCLUDE_ROOTS})
    target_link_libraries(${target} PUBLIC ${M_DEPS} Threads::Threads)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${QUORIN_INCLUDE_ROOTS})
    target_link_libraries(${target} INTERFACE ${M_DEPS} Threads::Threads)
  endif()
  quorin_add_module_tests(${target} ${M_LABEL} "${M_TEST_DEPS}" ${M_TSAN} SLOW_TESTS ${M_SLOW_TESTS})
endfunction()

# Tests of a target that is not a plain module (the application).
function(quorin_add_module_tests target label test_deps tsan)
  cmake_parse_arguments(T "" "" "SLOW_TESTS" ${ARGN})
  if(NOT QUORIN_BUILD_TESTS)
    return()
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT _tests)
    return()
  endif()
  set(_exe ${target}_tests)
  add_executable(${_exe} ${_tests})
  target_link_libraries(${_exe} PRIVATE ${target} ${test_deps} GTest::gmock)
  if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp")
    target_link_libraries(${_exe} PRIVATE GTest::gmock_main)
  endif()
  # Only on the sources that read the data: the absolute path in a definition keeps an object from
  # being reused by the compiler cache in a checkout at another place, and a source with a
  # definition of its own compiles outside the unity batches.
  if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    foreach(_test ${_tests})
      file(STRINGS "${_test}" _reads_data REGEX "QUORIN_TEST_DATA_DIR" LIMIT_COUNT 1)
      if(_reads_data)
        set_source_files_properties("${_test}" PROPERTIES
          COMPILE_DEFINITIONS QUORIN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      endif()
    endforeach()
  endif()
  if(QUORIN_SANITIZE)
    # The tests' own code gains nothing from optimising, and compiling it optimised took more than
    # half of a sanitized build; the code under test keeps its flavour's level.
    target_compile_options(${_exe} PRIVATE -O0)
  endif()
  # A reference (tests/*Reference.cpp) works out the expected results the slow, obvious way, over
  # inputs large enough to reach every branch of the code under test: unoptimised it took most of
  # its tests' time. Optimised in every flavour, and still sanitized.
  set(_references ${_tests})
  list(FILTER _references INCLUDE REGEX "Reference\\.cpp$")
  if(_references)
    set_source_files_properties(${_references} PROPERTIES COMPILE_OPTIONS -O2)
  endif()
  set(_labels ${label})
  if(tsan)
    list(APPEND _labels tsan)
    set_property(GLOBAL APPEND PROPERTY QUORIN_TSAN_TEST_TARGETS ${_exe})
  endif()
  # A program that makes a Qt application object of its own has Qt's threads ending at its exit.
  set(_environment "")
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp")
    file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp" _makes_application REGEX "Application [a-z]+\\(argc" LIMIT_COUNT 1)
    if(_makes_application)
      set(_environment "${QUORIN_QT_TEST_LSAN_OPTIONS}")
    endif()
  endif()
  quorin_add_test_shards(${_exe} "${_labels}" "${T_SLOW_TESTS}" "${_environment}" ${_tests})
endfunction()

# A test program runs as a few shards, one process each: a process per test spent most of the run
# starting sanitized programs, and one per program would leave cores idle behind the largest.
# About forty tests to a shard, counted from the sources; every shard writes its results to
# test-results/<test name>.xml, which scripts/count_tests.py sums.
#
# A test that alone takes a good part of a minute (`slow`: "Suite.Name", or "Suite" for all of a
# suite) runs in a shard of its own, started before the others: in a shared shard it held up its
# neighbours, and started last it left the other cores idle at the end of the run.
function(quorin_add_test_shards exe labels slow extra_environment)
  set(_count 0)
  foreach(_source ${ARGN})
    file(STRINGS "${_source}" _cases REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH _cases _n)
    math(EXPR _count "${_count} + ${_n}")
  endforeach()
  list(LENGTH slow _slow_count)
  math(EXPR _shards "(${_count} - ${_slow_count} + 39) / 40")
  if(_shards LESS 1)
    set(_shards 1)
  elseif(_shards GREATER 16)
    set(_shards 16)
  endif()
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-tmp" "${CMAKE_BINARY_DIR}/test-results")
  # A death test forks; a fork taken while a test program's other threads hold a lock (left over
  # from earlier tests of the shard, or the sanitizer's own) can hang the child for good. The
  # "threadsafe" style re-executes the program for the dying test instead.
  set(_environment "QT_QPA_PLATFORM=offscreen;QUORIN_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;GTEST_DEATH_TEST_STYLE=threadsafe")
  if(extra_environment)
    string(APPEND _environment ";${extra_environment}")
  endif()
  set(_others "")
  foreach(_test ${slow})
    if(_test MATCHES "\\.")
      set(_filter "${_test}")
    else()
      set(_filter "${_test}.*")
    endif()
    list(APPEND _others "${_filter}")
    set(_name "${exe}.${_test}")
    add_test(NAME ${_name} COMMAND ${exe})
    set_tests_properties(${_name} PROPERTIES
      LABELS "${labels}" TIMEOUT 1500 COST 1000 FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests"
      ENVIRONMENT "GTEST_FILTER=${_filter};GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-results/${_name}.xml;${_environment}")
  endforeach()
  set(_filter "")
  if(_others)
    list(JOIN _others ":" _joined)
    set(_filter "GTEST_FILTER=-${_joined};")
  endif()
  math(EXPR _last "${_shards} - 1")
  foreach(_index RANGE ${_last})
    set(_name "${exe}.${_index}")
    add_test(NAME ${_name} COMMAND ${exe})
    set_tests_properties(${_name} PROPERTIES
      LABELS "${labels}" TIMEOUT 1500
      ENVIRONMENT "${_filter}GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_index};GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/test-results/${_name}.xml;${_environment}")
  endforeach()
endfunction()

function(quorin_finish_target_groups)
  # `programs`: the application and the benchmarks without any test, what the release flavour is
  # built for.
  get_property(_programs GLOBAL PROPERTY QUORIN_PROGRAM_TARGETS)
  add_custom_target(programs)
  if(_programs)
    add_dependencies(programs ${_programs})
  endif()
  if(NOT QUORIN_BUILD_TESTS)
    return()
  endif()
  get_property(_tsan GLOBAL PROPERTY QUORIN_TSAN_TEST_TARGETS)
  add_custom_target(tsan_tests)
  if(_tsan)
    add_dependencies(tsan_tests ${_tsan})
  endif()
endfunction()

# A benchmark program under bench/.
function(quorin_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY QUORIN_PROGRAM_TARGETS ${name})
endfunction()

# The D-Bus tests of a module (its tests/dbus/*.cpp, with their own main) as one program that talks to
# servers of its own on a private session bus; without dbus-run-session they skip themselves rather
# than touch the user's session. The test is "<label>.<NAME>" (NAME: DesktopNotifications unless given).
function(quorin_add_dbus_tests target label)
  cmake_parse_arguments(D "" "NAME" "" ${ARGN})
  if(NOT D_NAME)
    set(D_NAME DesktopNotifications)
  endif()
  if(NOT QUORIN_BUILD_TESTS)
    return()
  endif()
  file(GLOB _dbus_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/dbus/*.cpp")
  set(_exe ${target}_dbus_tests)
  add_executable(${_exe} ${_dbus_tests})
  target_link_libraries(${_exe} PRIVATE ${target} GTest::gtest Qt6::DBus)
  find_program(QUORIN_DBUS_RUN_SESSION dbus-run-session)
  set(_name ${label}.${D_NAME})
  if(QUORIN_DBUS_RUN_SESSION)
    add_test(NAME ${_name} COMMAND "${QUORIN_DBUS_RUN_SESSION}" -- $<TARGET_FILE:${_exe}>)
  else()
    add_test(NAME ${_name} COMMAND $<TARGET_FILE:${_exe}>)
    set_tests_properties(${_name} PROPERTIES ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:")
  endif()
  set_tests_properties(${_name} PROPERTIES LABELS ${label} TIMEOUT 300)
  set_property(TEST ${_name} APPEND PROPERTY ENVIRONMENT "QUORIN_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
               "${QUORIN_QT_TEST_LSAN_OPTIONS}")
endfunction()

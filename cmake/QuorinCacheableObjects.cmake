# The compiler cache serves a checkout at another place only when a unit's text and command line
# name no absolute path and no moment of the checkout. Two of Qt's own steps do:

# Qt's test library hands every program linking it the absolute source and build folders
# (QT_TESTCASE_SOURCEDIR, QT_TESTCASE_BUILDDIR), for test data lookups the tests here do not use.
if(QUORIN_BUILD_TESTS)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
  get_target_property(_quorin_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _quorin_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(SOURCE|BUILD)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_quorin_qt_test_definitions}")
endif()

# The resource compiler writes each file's absolute path in a comment above its data and its
# modification time (the clone's) into the tree; the time is not read anywhere, and rcc takes 0 for
# no override.
get_target_property(_quorin_rcc Qt6::rcc LOCATION)
set(_quorin_rcc_wrapper "${CMAKE_BINARY_DIR}/tools/rcc")
file(CONFIGURE OUTPUT "${_quorin_rcc_wrapper}" @ONLY CONTENT [[#!/bin/sh
set -e
QT_RCC_SOURCE_DATE_OVERRIDE=1 '@_quorin_rcc@' "$@"
output=
while [ $# -gt 0 ]; do
  case "$1" in --output|-o) output="$2"; shift ;; esac
  shift
done
case "$output" in *.cpp) sed -i '/^ *\/\/ \//d' "$output" ;; esac
]])
file(CHMOD "${_quorin_rcc_wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
get_target_property(_quorin_rcc_configurations Qt6::rcc IMPORTED_CONFIGURATIONS)
set_target_properties(Qt6::rcc PROPERTIES IMPORTED_LOCATION "${_quorin_rcc_wrapper}")
foreach(_configuration IN LISTS _quorin_rcc_configurations)
  set_target_properties(Qt6::rcc PROPERTIES IMPORTED_LOCATION_${_configuration} "${_quorin_rcc_wrapper}")
endforeach()

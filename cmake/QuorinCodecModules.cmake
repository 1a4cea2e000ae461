# Codec modules: shared modules the image and audio layers load on first use (see
# platform/codecs/CodecModule.h). Every module of a build goes to one folder, which the loader of
# that build searches, so each program and test of the build tree finds them.
#
#   quorin_add_codec_module(<name> OBJECTS <object library> [SOURCES <files>...] [DEPS <targets>...])
#
# OBJECTS holds the code that calls the codec libraries (also linked straight into a layer's own
# tests); SOURCES are the few files of the layer it shares with the static library, compiled again
# here because the module must not link the layer's library (whose users depend on the module).
# Only the entry symbols, which the sources mark visible, leave the module: its copies of our code
# never meet the program's.

set(QUORIN_CODEC_MODULE_DIR "${CMAKE_BINARY_DIR}/lib/quorin")

function(quorin_add_codec_module name)
  cmake_parse_arguments(C "" "OBJECTS" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${C_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${QUORIN_CODEC_MODULE_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${QUORIN_INCLUDE_ROOTS})
  target_link_libraries(${name} PRIVATE ${C_OBJECTS} ${C_DEPS})
  target_link_options(${name} PRIVATE "LINKER:--exclude-libs,ALL")
  if(NOT QUORIN_SANITIZE)
    # Every symbol bound at link time: a missing library shows in the build, not at the first decode.
    target_link_options(${name} PRIVATE "LINKER:-z,defs")
  endif()
endfunction()

# quorin_add_codec_objects(<object library> SOURCES <files>... DEPS <targets>...): the code of a
# module, hidden like the module's own.
function(quorin_add_codec_objects name)
  cmake_parse_arguments(C "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT ${C_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC ${QUORIN_INCLUDE_ROOTS})
  target_link_libraries(${name} PUBLIC ${C_DEPS})
endfunction()

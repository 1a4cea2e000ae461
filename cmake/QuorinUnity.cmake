# Several small sources of a target compile as one translation unit: most of a file's compile time
# is the Qt and standard headers it includes, which a batch parses once.
#
# The batches are our own rather than CMake's: CMake's name their sources by absolute path, and the
# compiler cache hashes a batch's text, so a clone in another folder (as CI makes) compiled every
# batch again. Ours include each source by its path relative to the batch file; with the build
# folder inside the checkout, a batch reads the same in every clone.
#
# A source keeps a unit of its own when it carries options of its own (CMake's rule too), when it is
# generated at build time, and when it is a target's only source.

# quorin_batch_all_targets(<directory>): batches every target defined in <directory> and below.
function(quorin_batch_all_targets directory)
  get_property(_targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    quorin_batch_target_sources(${_target})
  endforeach()
  get_property(_subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(_subdirectory ${_subdirectories})
    quorin_batch_all_targets("${_subdirectory}")
  endforeach()
endfunction()

function(quorin_source_keeps_own_unit target source out_var)
  set(_own FALSE)
  if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS "${source}")
    set(_own TRUE)
  else()
    foreach(_property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                      SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED)
      get_source_file_property(_value "${source}" TARGET_DIRECTORY ${target} ${_property})
      if(_value)
        set(_own TRUE)
      endif()
    endforeach()
  endif()
  set(${out_var} ${_own} PARENT_SCOPE)
endfunction()

function(quorin_batch_target_sources target)
  get_target_property(_type ${target} TYPE)
  if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_source_dir ${target} SOURCE_DIR)
  get_target_property(_binary_dir ${target} BINARY_DIR)
  set(_kept "")
  set(_batched "")
  foreach(_source ${_sources})
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${_source_dir}" NORMALIZE OUTPUT_VARIABLE _path)
    quorin_source_keeps_own_unit(${target} "${_path}" _own)
    if(_own)
      list(APPEND _kept "${_source}")
    else()
      list(APPEND _batched "${_path}")
    endif()
  endforeach()
  list(LENGTH _batched _count)
  if(_count LESS 2)
    return()
  endif()

  set(_batch_dir "${_binary_dir}/quorin_unity/${target}")
  set(_batches "")
  set(_text "")
  set(_in_batch 0)
  set(_index 0)
  foreach(_path ${_batched})
    file(RELATIVE_PATH _relative "${_batch_dir}" "${_path}")
    string(APPEND _text "#include \"${_relative}\"\n")
    math(EXPR _in_batch "${_in_batch} + 1")
    if(_in_batch EQUAL QUORIN_SOURCES_PER_BATCH)
      quorin_write_batch("${_batch_dir}/batch_${_index}.cpp" "${_text}")
      list(APPEND _batches "${_batch_dir}/batch_${_index}.cpp")
      math(EXPR _index "${_index} + 1")
      set(_text "")
      set(_in_batch 0)
    endif()
  endforeach()
  if(_in_batch GREATER 0)
    quorin_write_batch("${_batch_dir}/batch_${_index}.cpp" "${_text}")
    list(APPEND _batches "${_batch_dir}/batch_${_index}.cpp")
  endif()
  # The batched sources leave the target rather than being marked as headers: source properties
  # belong to a folder, and another target of the folder may compile the same file on its own (a
  # codec module compiles a few of its layer's sources again). The compiler's dependency lists
  # still name them, so a change rebuilds their batch; moc finds its classes in the headers.
  set_property(TARGET ${target} PROPERTY SOURCES ${_kept} ${_batches})
endfunction()

# Rewritten only when its text changes, so a reconfigure recompiles nothing.
function(quorin_write_batch file text)
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()

# Build rules for the interface texts. ui/res/strings.txt is their one source;
# gen_strings.py turns it into
#   - a C++ table for the portable application library (every build), and
#   - the resource script of string tables and the language dialog (Windows).
# Both are generated when CMake configures, and again whenever the source or the
# generator changes (they are configure dependencies), so the generated files are
# ordinary sources that any directory's targets can use.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(KESTROVA_STRINGS_SOURCE "${CMAKE_CURRENT_LIST_DIR}/strings.txt")
set(KESTROVA_STRINGS_GENERATOR "${CMAKE_CURRENT_LIST_DIR}/gen_strings.py")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${KESTROVA_STRINGS_SOURCE}" "${KESTROVA_STRINGS_GENERATOR}")

function(_kestrova_run_string_generator option output)
  get_filename_component(_dir "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${_dir}")
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${KESTROVA_STRINGS_GENERATOR}" "${KESTROVA_STRINGS_SOURCE}"
            ${option} "${output}"
    RESULT_VARIABLE _result
    ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Generating ${output} failed:\n${_error}")
  endif()
endfunction()

# Adds the compiled string table to `target` (the library holding app/UiStringTable.cpp).
# Calling it again for the same target changes nothing.
function(kestrova_add_ui_string_table target)
  set(_out "${CMAKE_BINARY_DIR}/generated/app/UiStringTableData.cpp")
  get_target_property(_sources ${target} SOURCES)
  if("${_out}" IN_LIST _sources)
    return()
  endif()
  _kestrova_run_string_generator(--cpp "${_out}")
  target_sources(${target} PRIVATE "${_out}")
endfunction()

# Generates the string resource script and stores its path in `out_var`.
function(kestrova_generate_string_resources out_var)
  set(_out "${CMAKE_BINARY_DIR}/generated/ui/strings.rc")
  _kestrova_run_string_generator(--rc "${_out}")
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

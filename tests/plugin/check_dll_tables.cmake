# Fails unless the export table of the DLL MODULE names exactly plugin_main and plugin_version,
# undecorated, and its import table names only DLLs that every Windows installation has (no
# runtime of the compiler: libgcc, libstdc++ and winpthread are linked in).
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump -p failed on ${MODULE}")
endif()

# The export name table: "[Ordinal/Name Pointer] Table" followed by lines "[   n] +base[ x] name".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${dump}")
string(REGEX MATCHALL "\\] [^ \n]+\n" entries "${CMAKE_MATCH_1}")
set(exports)
foreach(entry ${entries})
  string(REGEX REPLACE "^\\] ([^ \n]+)\n$" "\\1" name "${entry}")
  list(APPEND exports ${name})
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "plugin_main;plugin_version")
  message(FATAL_ERROR "unexpected exports: '${exports}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll ws2_32.dll)
set(names)
foreach(line ${imports})
  string(REGEX REPLACE "^DLL Name: " "" name "${line}")
  string(TOLOWER "${name}" name)
  list(APPEND names ${name})
  if(NOT name IN_LIST allowed)
    message(FATAL_ERROR "imports a DLL that is not part of Windows: ${name}")
  endif()
endforeach()
message(STATUS "exports: ${exports}; imports: ${names}")

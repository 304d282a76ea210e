# What a Windows user downloads: cmake --build --preset win32 --target package makes
# build-win32/gatelink-<version>-win32.zip, one folder gatelink-<version>-win32 with
#   gatelink.dll    the plug-in, for the messenger's plug-in folder
#   gatelink.exe    the host program, to try the plug-in without the messenger
#   README.txt      what it is, where the DLL goes, the settings, how to check it works
#   LICENSE.txt     the MIT licence
# The texts get CR LF line ends, for Notepad.
install(TARGETS gatelink RUNTIME DESTINATION .)
install(TARGETS gatelink_host RUNTIME DESTINATION .)
configure_file(README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME gatelink)
set(CPACK_PACKAGE_VENDOR "Gatelink")
set(CPACK_PACKAGE_FILE_NAME gatelink-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The build keeps its debug information; the download does without.
set(CPACK_STRIP_FILES ON)
include(CPack)

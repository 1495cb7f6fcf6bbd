# The Windows zip: pelmor.exe with a short README.txt and the licence, to unpack anywhere.
# Text files get Windows line endings so that every editor shows them right.
set(PELMOR_PACKAGE_FILES ${PROJECT_BINARY_DIR}/package)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
               ${PELMOR_PACKAGE_FILES}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PELMOR_PACKAGE_FILES}/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)

if(TARGET pelmor)
    install(TARGETS pelmor RUNTIME DESTINATION .)
endif()
install(FILES ${PELMOR_PACKAGE_FILES}/README.txt ${PELMOR_PACKAGE_FILES}/LICENSE.txt
        DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(windows_flavour win64)
else()
    set(windows_flavour win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "pelmor-${PROJECT_VERSION}-${windows_flavour}")
# The three files at the top of the zip: "Extract All" already makes a folder of the zip's name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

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

# The Windows Installer package beside the zip, made by wixl from the zip's staged files once
# the zip is made (cmake/WindowsInstaller.cmake). The upgrade code names Pelmor to Windows
# Installer across versions: never change it.
find_program(PELMOR_WIXL wixl)
find_program(PELMOR_MSIBUILD msibuild)
if(PELMOR_WIXL AND PELMOR_MSIBUILD)
    set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake)
    set(CPACK_PELMOR_WXS ${PROJECT_SOURCE_DIR}/packaging/windows/pelmor.wxs)
    set(CPACK_PELMOR_WIXL ${PELMOR_WIXL})
    set(CPACK_PELMOR_MSIBUILD ${PELMOR_MSIBUILD})
    set(CPACK_PELMOR_UPGRADE_CODE 311C5547-1669-4704-AA8E-4196B1472596)
else()
    message(STATUS "No wixl or msibuild (scripts/install-deps installs them): the package "
                   "target makes the zip alone, no Windows Installer package")
endif()

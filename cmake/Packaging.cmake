# Installation, and the package made from it: a Debian package on Linux, a zip on Windows.
# `cmake --build --preset release --target package` (or cpack) makes it.
include(GNUInstallDirs)

option(PELMOR_FOR_INSTALLATION
       "Build the program to be installed: it keeps pelm.ini in the user's configuration folder wherever it runs from"
       OFF)
if(PELMOR_FOR_INSTALLATION AND TARGET pelmor_linux)
    target_compile_definitions(pelmor_linux PRIVATE PELMOR_BUILT_FOR_INSTALLATION)
endif()

option(PELMOR_PACKAGE_TESTS "Test the package: contents, validity, installation" OFF)

set(PELMOR_PACKAGE_MAINTAINER "The Pelmor authors <pelmor@example.org>"
    CACHE STRING "Who answers for the package: name and mail address")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME pelmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Pelmor authors")
set(CPACK_PACKAGE_CONTACT ${PELMOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "battery charge of the last three hours in a small window on top")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
    include(PackageWindows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(PackageDebian)
endif()

include(CPack)

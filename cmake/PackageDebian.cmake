# The Debian package: the program, its desktop entry, icons, manual page, AppStream data,
# copyright and changelog. The files that the build makes land in ${PROJECT_BINARY_DIR}/package.
set(PELMOR_LINUX_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/linux)
set(PELMOR_PACKAGE_FILES ${PROJECT_BINARY_DIR}/package)

# Where the project is published, for the AppStream data: its id (the domain reversed), the
# address under which the README's screenshots are found, and its home page.
set(PELMOR_APPSTREAM_ID "org.example.pelmor"
    CACHE STRING "AppStream component id, a reversed domain name")
set(PELMOR_SCREENSHOT_URL "https://pelmor.example.org/docs"
    CACHE STRING "Web address of the folder holding screenshot-widget.png and screenshot-dialog.png")
set(PELMOR_HOMEPAGE_URL "https://pelmor.example.org/"
    CACHE STRING "Web address of the project's home page")

# The changelog, as this Debian release's package carries it. Each release's package has a
# version of its own, as the release's libraries differ: an entry for one release (1.01-2~deb12u1
# for Debian 12 "bookworm", 1.01-2~deb13u1 for Debian 13) is kept in that release's package
# only, so the two never share a version, and each sorts above the release before and below
# the plain revision (an upgrade of the system upgrades the package). A Debian release needs its
# entry above the newest revision; built elsewhere (unstable, another distribution) the package
# leaves out every release's entry.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PELMOR_LINUX_PACKAGING}/changelog)
file(STRINGS /etc/os-release os_release REGEX "^(ID|VERSION_ID)=")
set(debian_release)
if("ID=debian" IN_LIST os_release OR "ID=\"debian\"" IN_LIST os_release)
    list(FILTER os_release INCLUDE REGEX "^VERSION_ID=\"?[0-9]+\"?$")
    string(REGEX REPLACE "[^0-9]" "" debian_release "${os_release}")
endif()
file(STRINGS ${PELMOR_LINUX_PACKAGING}/changelog changelog_lines)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
set(changelog)
set(kept TRUE)
set(newest_entry)
set(release_trailer)
foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^pelmor \\(([^)]*)\\)")
        set(entry_version ${CMAKE_MATCH_1})
        set(kept TRUE)
        if(entry_version MATCHES "~deb([0-9]+)u[0-9]+$"
           AND NOT CMAKE_MATCH_1 STREQUAL debian_release)
            set(kept FALSE)
        endif()
        if(kept AND NOT newest_entry)
            set(newest_entry "${line}")
        endif()
        string(REGEX MATCH "^${version_pattern}-" of_this_version "${entry_version}")
    elseif(line MATCHES "^ -- " AND kept AND of_this_version)
        # The oldest entry of this version dates its release (a new revision is none).
        set(release_trailer "${line}")
    endif()
    if(kept)
        string(APPEND changelog "${line}\n")
    endif()
endforeach()
# The newest entry gives the Debian revision, and must be this version.
if(NOT newest_entry MATCHES "^pelmor \\(${version_pattern}-([0-9]+(~deb[0-9]+u[0-9]+)?)\\)")
    message(FATAL_ERROR "packaging/linux/changelog: the newest entry is not for version "
                        "${PROJECT_VERSION}: ${newest_entry}")
endif()
set(PELMOR_DEBIAN_REVISION ${CMAKE_MATCH_1})
if(debian_release AND NOT PELMOR_DEBIAN_REVISION MATCHES "~deb${debian_release}u[0-9]+$")
    message(FATAL_ERROR "packaging/linux/changelog: the newest revision has no entry for Debian "
                        "${debian_release}, such as ${PROJECT_VERSION}-${PELMOR_DEBIAN_REVISION}"
                        "~deb${debian_release}u1, above it: its package would share its version "
                        "with other releases'")
endif()
file(WRITE ${PELMOR_PACKAGE_FILES}/changelog.new "${changelog}")
file(COPY_FILE ${PELMOR_PACKAGE_FILES}/changelog.new ${PELMOR_PACKAGE_FILES}/changelog
     ONLY_IF_DIFFERENT)

# The release date that the manual page and the AppStream data show.
if(NOT release_trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/linux/changelog: no date in: ${release_trailer}")
endif()
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
if(month EQUAL -1)
    message(FATAL_ERROR "packaging/linux/changelog: no month called ${CMAKE_MATCH_2}")
endif()
math(EXPR month "${month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" day "${day}")
string(REGEX REPLACE "^([0-9])$" "0\\1" month "${month}")
set(PELMOR_RELEASE_DATE "${year}-${month}-${day}")

# The copyright file carries the licence's text from LICENSE, indented as Debian's format wants.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" licence_start)
string(SUBSTRING "${licence}" ${licence_start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(PELMOR_LICENSE_PARAGRAPHS " ${licence}")
configure_file(${PELMOR_LINUX_PACKAGING}/copyright.in ${PELMOR_PACKAGE_FILES}/copyright @ONLY)
configure_file(${PELMOR_LINUX_PACKAGING}/pelmor.metainfo.xml.in
               ${PELMOR_PACKAGE_FILES}/${PELMOR_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${PELMOR_LINUX_PACKAGING}/pelmor.1.in ${PELMOR_PACKAGE_FILES}/pelmor.1 @ONLY)

# Debian keeps manual pages and changelogs compressed, without a time stamp in the gzip header.
function(pelmor_gzip source output)
    get_filename_component(name ${output} NAME_WLE)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PELMOR_PACKAGE_FILES}/gzip/${name}
        COMMAND gzip -9nf ${PELMOR_PACKAGE_FILES}/gzip/${name}
        COMMAND ${CMAKE_COMMAND} -E rename ${PELMOR_PACKAGE_FILES}/gzip/${name}.gz ${output}
        DEPENDS ${source} VERBATIM)
endfunction()
pelmor_gzip(${PELMOR_PACKAGE_FILES}/pelmor.1 ${PELMOR_PACKAGE_FILES}/pelmor.1.gz)
pelmor_gzip(${PELMOR_PACKAGE_FILES}/changelog ${PELMOR_PACKAGE_FILES}/changelog.Debian.gz)
set(generated_files ${PELMOR_PACKAGE_FILES}/pelmor.1.gz ${PELMOR_PACKAGE_FILES}/changelog.Debian.gz)

# The icons in every folder of the hicolor theme, drawn from the program's pictures at build
# time, and the scalable ones once more as PNG in hicolor's copy under pixmaps, for KDE's loader.
# The build tree's theme is the one an uninstalled program names to the notification area.
add_subdirectory(tools)
set(PELMOR_ICON_THEMES ${PROJECT_BINARY_DIR}/icons)
set(PELMOR_PIXMAP_THEMES ${PROJECT_BINARY_DIR}/pixmaps)
set(icons_written ${PELMOR_ICON_THEMES}/hicolor.written)
add_custom_command(OUTPUT ${icons_written}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${PELMOR_ICON_THEMES}/hicolor
            ${PELMOR_PIXMAP_THEMES}/hicolor
    COMMAND write_icon ${PELMOR_ICON_THEMES} ${PELMOR_PIXMAP_THEMES}
    COMMAND ${CMAKE_COMMAND} -E touch ${icons_written}
    DEPENDS write_icon
    COMMENT "Drawing the icons of the icon theme"
    VERBATIM)
add_custom_target(pelmor_icons DEPENDS ${icons_written})
if(TARGET pelmor)
    add_dependencies(pelmor pelmor_icons)
endif()
install(DIRECTORY ${PELMOR_ICON_THEMES}/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)
install(DIRECTORY ${PELMOR_PIXMAP_THEMES}/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/pixmaps)
add_custom_target(pelmor_package_files ALL DEPENDS ${generated_files})
add_dependencies(pelmor_package_files pelmor_icons)

if(TARGET pelmor)
    install(TARGETS pelmor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PELMOR_LINUX_PACKAGING}/pelmor.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${PELMOR_PACKAGE_FILES}/${PELMOR_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${PELMOR_PACKAGE_FILES}/pelmor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PELMOR_PACKAGE_FILES}/copyright ${PELMOR_PACKAGE_FILES}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PELMOR_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PELMOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform, which the program loads on a compositor with a layer shell; the
# libraries the binary links come from shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-wayland)
# The font the dialog is laid out for, where the Windows one is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-ipafont-gothic)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The long description under the summary line, which CPack takes from
# CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pelmor is a small battery-status widget for notebooks. A borderless window
of 104 by 32 pixels, kept above the other windows, shows whether the
computer runs on external power or on battery and draws the charge of the
last three hours as a line graph. An icon in the notification area shows
the state in five pictures, with the charge as its tooltip.

The history, the options and the window's position are kept in
~/.config/pelmor/pelm.ini, so the graph continues across runs. The power
status is read from /sys/class/power_supply; no daemon is needed.")

if(PELMOR_PACKAGE_TESTS)
    enable_testing()
    add_subdirectory(tests/package)
endif()

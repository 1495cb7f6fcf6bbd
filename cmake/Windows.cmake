# Settings for the Windows program: Unicode Win32 API, no DLL beyond the system's, and the
# build tree's own Wine prefix for running what was built.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
# libstdc++, libgcc and winpthread go into the executables, so one file is the whole program.
add_link_options(-static -static-libgcc -static-libstdc++)
# Small: no unused sections, no symbols in the release program.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections $<$<CONFIG:MinSizeRel,Release>:-s>)

set(PELMOR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE
    @ONLY)

# The program's resources (icon, version, manifest) are compiled with windres.
enable_language(RC)

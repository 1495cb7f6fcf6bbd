# Run by CPack once it has made the zip: makes the Windows Installer package beside it from the
# same staged files (pelmor.exe, LICENSE.txt) with wixl, then writes into its tables what
# wixl 0.101 cannot say in the source.
set(staged ${CPACK_TEMPORARY_DIRECTORY})
set(msi ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)

# wixl finds the sources beside the .wxs it reads.
configure_file(${CPACK_PELMOR_WXS} ${staged}/pelmor.wxs COPYONLY)
execute_process(
    COMMAND ${CPACK_PELMOR_WIXL} --arch x64 --define Version=${CPACK_PACKAGE_VERSION}
            --define UpgradeCode=${CPACK_PELMOR_UPGRADE_CODE}
            --define "Manufacturer=${CPACK_PACKAGE_VENDOR}"
            --define "Summary=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" --output ${msi} pelmor.wxs
    WORKING_DIRECTORY ${staged} COMMAND_ERROR_IS_FATAL ANY)

# What the source cannot say, in SQL on the package's tables. Each statement is one argument,
# semicolons and all.
set(upgrade_code "{${CPACK_PELMOR_UPGRADE_CODE}}")
# The Run value only with PELMOR_AUTOSTART=1, or, given no PELMOR_AUTOSTART, when the version
# being upgraded had it.
string(CONCAT run_value_condition
       "UPDATE `Component` SET `Condition` = "
       "'PELMOR_AUTOSTART=\"1\" OR (NOT PELMOR_AUTOSTART AND PELMOR_STARTS_AT_LOGIN)' "
       "WHERE `Component` = 'StartAtLogin'")
# Installing the same version again (another build of it) replaces it, as a newer one does,
# instead of adding a second entry: the upper bound includes this version. The bound is part
# of the row's key, so the row is made anew; 513 is 1 (the features carry over) and 512 (the
# maximum is included).
set(drop_upgrade_row "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'")
string(CONCAT add_upgrade_row
       "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) "
       "VALUES ('${upgrade_code}', '${CPACK_PACKAGE_VERSION}', 513, 'WIX_UPGRADE_DETECTED')")
# The properties that the command line and the search set pass also to an elevated install.
string(CONCAT secure_properties
       "UPDATE `Property` SET `Value` = "
       "'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;PELMOR_AUTOSTART;PELMOR_STARTS_AT_LOGIN' "
       "WHERE `Property` = 'SecureCustomProperties'")
execute_process(
    COMMAND ${CPACK_PELMOR_MSIBUILD} ${msi} -q "${run_value_condition}" -q "${drop_upgrade_row}"
            -q "${add_upgrade_row}" -q "${secure_properties}"
    COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Windows Installer package: ${msi}")

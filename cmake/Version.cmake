# Writes pelmor_version.h into the build tree from project(... VERSION ...). The minor part
# keeps its written form in the text ("1.01") and becomes a plain number for the numeric fields
# (01 would be read as octal).
math(EXPR PELMOR_VERSION_MAJOR_NUMBER "${PROJECT_VERSION_MAJOR} + 0")
math(EXPR PELMOR_VERSION_MINOR_NUMBER "${PROJECT_VERSION_MINOR} + 0")
set(PELMOR_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${PELMOR_GENERATED_INCLUDE_DIR}/pelmor_version.h @ONLY)

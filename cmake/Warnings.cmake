# Strict warnings for the project's own targets only; third-party headers stay quiet.
option(PELMOR_WERROR "Treat warnings as errors on the project's own targets" OFF)

function(pelmor_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wold-style-cast
        -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2)
    if(PELMOR_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

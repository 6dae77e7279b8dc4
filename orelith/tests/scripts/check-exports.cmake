# Compares the dynamic symbols that a shared library defines with its export list: every listed
# symbol must be exported and nothing else may be. With DEMANGLE the list holds demangled C++ names.
#   cmake -DLIBRARY=<liborelith.so> -DEXPORTS=<exports.txt> -DNM=<nm> [-DDEMANGLE=ON] -P check-exports.cmake

set(nm_options -D --defined-only)
set(symbol_pattern "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
if(DEMANGLE)
    list(APPEND nm_options -C)
    set(symbol_pattern "^[0-9a-fA-F]* *[A-Za-z] ([^@]+)")
endif()
execute_process(COMMAND ${NM} ${nm_options} ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()

set(exported "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "${symbol_pattern}")
        set(symbol "${CMAKE_MATCH_1}")
        # AddressSanitizer adds an __odr_asan.<name> indicator beside each exported variable.
        if(NOT symbol MATCHES "^__odr_asan")
            list(APPEND exported "${symbol}")
        endif()
    endif()
endforeach()

file(STRINGS ${EXPORTS} listed REGEX "^[^#]")
list(TRANSFORM listed STRIP)
list(REMOVE_ITEM listed "")

set(sorted ${listed})
list(SORT sorted)
if(NOT sorted STREQUAL listed)
    message(FATAL_ERROR "${EXPORTS} is not sorted")
endif()

set(missing ${listed})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
if(listed)
    list(REMOVE_ITEM extra ${listed})
endif()

if(missing OR extra)
    list(JOIN missing "\n  " missing_text)
    list(JOIN extra "\n  " extra_text)
    message(FATAL_ERROR "Exports differ from ${EXPORTS}\nmissing:\n  ${missing_text}\nextra:\n  ${extra_text}")
endif()
list(LENGTH listed count)
message(STATUS "${count} exports match")

# Compares the dynamic symbols that liborelith.so defines with the export list: every listed
# symbol must be exported and nothing else may be.
#   cmake -DLIBRARY=<liborelith.so> -DEXPORTS=<exports.txt> -DNM=<nm> -P check-exports.cmake

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()

set(exported "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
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

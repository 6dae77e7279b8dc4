# The dynamic symbols of liborelith.so against the export list kept in orelith/exports.txt.
add_test(NAME orelith-exports
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:orelith> -DEXPORTS=${CMAKE_CURRENT_SOURCE_DIR}/../exports.txt
            -DNM=${CMAKE_NM} -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-exports.cmake)
set_tests_properties(orelith-exports PROPERTIES LABELS "unit;orelith")
# liborelith-d3d9.so: the public interface of the device's headers, nothing else.
add_test(NAME orelith-d3d9-exports
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:orelith_d3d9>
            -DEXPORTS=${CMAKE_CURRENT_SOURCE_DIR}/../platform/d3d9/exports.txt -DNM=${CMAKE_NM} -DDEMANGLE=ON
            -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-exports.cmake)
set_tests_properties(orelith-d3d9-exports PROPERTIES LABELS "unit;orelith")

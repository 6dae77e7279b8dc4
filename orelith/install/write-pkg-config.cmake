# Run by cmake --install: writes each <name>.pc from <name>.pc.in for the install prefix in force.
# In: ORELITH_PC_TEMPLATE_DIR, ORELITH_PC_OUTPUT_DIR, ORELITH_PC_NAMES, ORELITH_PC_LIBDIR,
# ORELITH_PC_INCLUDEDIR (relative to the prefix unless absolute), ORELITH_PC_VERSION.

set(prefix "${CMAKE_INSTALL_PREFIX}")
set(version "${ORELITH_PC_VERSION}")
foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${ORELITH_PC_${kind}}")
        set(dir "${ORELITH_PC_${kind}}")
    else()
        set(dir "\${prefix}/${ORELITH_PC_${kind}}")
    endif()
    string(TOLOWER ${kind} name)
    set(${name} "${dir}")
endforeach()
foreach(pc IN LISTS ORELITH_PC_NAMES)
    configure_file("${ORELITH_PC_TEMPLATE_DIR}/${pc}.pc.in" "${ORELITH_PC_OUTPUT_DIR}/${pc}.pc" @ONLY)
endforeach()

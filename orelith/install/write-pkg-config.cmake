# orelith_write_pkg_config(<folder> <version> <name>...): writes each <name>.pc from <name>.pc.in
# into folder and installs it into the library folder's pkgconfig. The prefix is ${pcfiledir} and
# the way up from that pkgconfig folder (lib/pkgconfig: two levels, lib/<multiarch>/pkgconfig: three).

function(orelith_write_pkg_config folder version)
    set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
        set(prefix "${CMAKE_INSTALL_PREFIX}")
    else()
        # Relative to a stand-in root: only the number of levels counts.
        file(RELATIVE_PATH up /prefix/${pc_dir} /prefix)
        string(REGEX REPLACE "/$" "" up "${up}")
        set(prefix "\${pcfiledir}/${up}")
    endif()
    foreach(kind LIBDIR INCLUDEDIR)
        string(TOLOWER ${kind} name)
        if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
            set(${name} "${CMAKE_INSTALL_${kind}}")
        else()
            set(${name} "\${prefix}/${CMAKE_INSTALL_${kind}}")
        endif()
    endforeach()
    foreach(pc ${ARGN})
        configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${pc}.pc.in ${folder}/${pc}.pc @ONLY)
        install(FILES ${folder}/${pc}.pc DESTINATION ${pc_dir})
    endforeach()
endfunction()

# cmake --install (any prefix): liborelith, libdravia, libobrion and liborelith-d3d9 with their
# sonames, their public headers, tnml-render, a pkg-config file for each library and the CMake
# package Orelith (imported targets Orelith::orelith, ::dravia, ::obrion, ::d3d9). Directories follow
# GNUInstallDirs: a configure with CMAKE_INSTALL_PREFIX=/usr on Debian installs the libraries into
# lib/<multiarch>. Nothing of Ferrovel is installed.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORELITH_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orelith)
set(ORELITH_INSTALL_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/install)
get_target_property(ORELITH_VERSION orelith VERSION)

# Runpaths relative to each file's own folder, so that the installed libraries find one another and
# tnml-render finds them wherever the prefix lies, moved or not, without LD_LIBRARY_PATH: liborelith
# needs liborelith-d3d9, which a host's link line does not name. The runpath of a program reaches
# only the libraries it needs itself, so each library carries its own. In the build folder they keep
# their absolute build runpaths; the install replaces those.
set_target_properties(orelith dravia obrion orelith_d3d9 PROPERTIES INSTALL_RPATH "$ORIGIN")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(ORELITH_TOOL_RPATH "${CMAKE_INSTALL_LIBDIR}")
else()
    # Relative to a stand-in root, as the pkg-config files' way up: only the folders below count.
    file(RELATIVE_PATH ORELITH_TOOL_RPATH /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    set(ORELITH_TOOL_RPATH "$ORIGIN/${ORELITH_TOOL_RPATH}")
endif()
set_target_properties(tnml-render PROPERTIES INSTALL_RPATH "${ORELITH_TOOL_RPATH}")

install(TARGETS orelith dravia obrion orelith_d3d9 EXPORT OrelithTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tnml-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Public headers: one folder per library. Of the device's folder only what a host may use: the C
# creation calls and the C++ device and D3DX interfaces (the recording device is the tests' own).
foreach(folder include/Orelith platform/dravia/include/Dravia platform/obrion/include/Obrion)
    install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${folder} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
endforeach()
set(ORELITH_D3D9_PUBLIC_HEADERS d3d9.h d3d9-export.h d3dx9.h gl-device.h gl-device-c.h pixel-projection.h)
list(TRANSFORM ORELITH_D3D9_PUBLIC_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/platform/d3d9/include/d3d9/)
install(FILES ${ORELITH_D3D9_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/d3d9)

# The CMake package: relocatable, found below any prefix.
install(EXPORT OrelithTargets NAMESPACE Orelith:: DESTINATION ${ORELITH_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrelithConfig.cmake.in
    ${ORELITH_INSTALL_BUILD_DIR}/OrelithConfig.cmake INSTALL_DESTINATION ${ORELITH_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${ORELITH_INSTALL_BUILD_DIR}/OrelithConfigVersion.cmake
    VERSION ${ORELITH_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${ORELITH_INSTALL_BUILD_DIR}/OrelithConfig.cmake ${ORELITH_INSTALL_BUILD_DIR}/OrelithConfigVersion.cmake
    DESTINATION ${ORELITH_CMAKE_PACKAGE_DIR})

# pkg-config files, made here at configure time so that an install only copies them (installs from
# one build folder into several prefixes at once leave the build folder alone). Like the CMake
# package they are relocatable: the prefix is found from the file's own folder, so a prefix moved
# after the install still works. An absolute library or include folder is named as it is.
include(${CMAKE_CURRENT_LIST_DIR}/write-pkg-config.cmake)
orelith_write_pkg_config(${ORELITH_INSTALL_BUILD_DIR}/pkgconfig ${ORELITH_VERSION} orelith dravia obrion orelith-d3d9)

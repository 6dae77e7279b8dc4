# JUCE 7 from Debian, compiled once into ferrovel_juce, which the program, the progress program and
# the tests all link. Debian strips JUCE's bundled codecs, so the system FLAC, Ogg and Vorbis are used.

set(FERROVEL_VERSION_MAJOR 1)
set(FERROVEL_VERSION_MINOR 0)
set(FERROVEL_VERSION_PATCH 0)
set(FERROVEL_VERSION_BUILD 0)

set(FERROVEL_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_audio_basics juce_audio_devices juce_audio_formats)

add_library(ferrovel_juce STATIC)
target_compile_definitions(ferrovel_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_ALSA=1
    JUCE_JACK=0
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XCURSOR=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>
    $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1 _NDEBUG=1>)

# Under the sanitizers the toolkit's undefined-behaviour checks recover, so that the suppressions file
# (tests/ubsan.supp) can name its known faults; with halt_on_error every other report still ends the
# test. The project's own code stays fatal.
if(SANITIZE)
    target_compile_options(ferrovel_juce PRIVATE -fsanitize-recover=undefined)
endif()

# Adaptations of the toolkit's own sources (patches/, applied to a copy of the module in the build
# tree, which is compiled in place of Debian's; the headers stay Debian's):
# - linux-refresh-sleeps-when-idle: a window's 100 Hz display refresh, which dispatches its
#   repaints, sleeps while there is nothing to paint instead of waking the program for ever.
# - focus-gain-keeps-a-focus-taken-meanwhile: the window system's late report that a window has
#   the keyboard leaves it with the component of that window that took it since the program asked
#   (a click, a focus given back after a dialog) instead of handing it to the one of before.
# - window-protocol-atoms-made-when-missing: the atoms of the protocols a window announces (its
#   close request above all) are made when no window manager has made them yet, so that a close
#   sent by a client that makes them as it sends (on a display without a window manager, at a
#   window's first moment) is recognised instead of lost for the program's whole life.
set(FV_JUCE_PATCHED_DIR ${CMAKE_BINARY_DIR}/juce-patched)
set(FV_JUCE_PATCHES ${CMAKE_CURRENT_LIST_DIR}/patches/linux-refresh-sleeps-when-idle.patch
                    ${CMAKE_CURRENT_LIST_DIR}/patches/focus-gain-keeps-a-focus-taken-meanwhile.patch
                    ${CMAKE_CURRENT_LIST_DIR}/patches/window-protocol-atoms-made-when-missing.patch)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FV_JUCE_PATCHES})
file(REMOVE_RECURSE ${FV_JUCE_PATCHED_DIR})
file(COPY ${JUCE_MODULES_DIR}/juce_gui_basics DESTINATION ${FV_JUCE_PATCHED_DIR})
# Debian's sources have CRLF line ends; the patches have LF, as the patched files get first.
execute_process(COMMAND sed -i "s/\\r$//" ${FV_JUCE_PATCHED_DIR}/juce_gui_basics/native/juce_linux_Windowing.cpp
                                         ${FV_JUCE_PATCHED_DIR}/juce_gui_basics/windows/juce_ComponentPeer.cpp
                                         ${FV_JUCE_PATCHED_DIR}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp)
foreach(patch_file ${FV_JUCE_PATCHES})
    execute_process(COMMAND patch -p1 -s -i ${patch_file} WORKING_DIRECTORY ${FV_JUCE_PATCHED_DIR}
                    RESULT_VARIABLE patch_result)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to JUCE in ${JUCE_MODULES_DIR}")
    endif()
endforeach()
get_target_property(FV_GUI_BASICS_SOURCES juce_gui_basics INTERFACE_SOURCES)
list(TRANSFORM FV_GUI_BASICS_SOURCES REPLACE "^${JUCE_MODULES_DIR}/juce_gui_basics/" "${FV_JUCE_PATCHED_DIR}/juce_gui_basics/"
     OUTPUT_VARIABLE FV_GUI_BASICS_PATCHED_SOURCES)
if(FV_GUI_BASICS_PATCHED_SOURCES STREQUAL FV_GUI_BASICS_SOURCES)
    message(FATAL_ERROR "juce_gui_basics's sources are not below ${JUCE_MODULES_DIR}")
endif()
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${FV_GUI_BASICS_PATCHED_SOURCES})

foreach(module ${FERROVEL_JUCE_MODULES})
    target_link_libraries(ferrovel_juce PRIVATE juce::${module})
    target_compile_definitions(ferrovel_juce PUBLIC JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_include_directories(ferrovel_juce PUBLIC ${JUCE_MODULES_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(ferrovel_juce SYSTEM PUBLIC ${JUCE_MODULES_DIR})

pkg_check_modules(FV_ZLIB_PNG_JPEG REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
target_link_libraries(ferrovel_juce PUBLIC
    PkgConfig::FV_JUCE_DEPS PkgConfig::FV_ZLIB_PNG_JPEG Threads::Threads ${CMAKE_DL_LIBS} rt)

# Pictures and other files embedded in the program; art sources lie in data/art.
file(GLOB FERROVEL_ART CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/art/*.png ${CMAKE_CURRENT_SOURCE_DIR}/data/art/*.jpg ${CMAKE_CURRENT_SOURCE_DIR}/data/art/*.gif)
if(FERROVEL_ART)
    juce_add_binary_data(ferrovel_binary_data HEADER_NAME BinaryData.h NAMESPACE BinaryData SOURCES ${FERROVEL_ART})
    # One generated source per picture, each a tiny translation unit: compiled as one batch, they
    # cost a second instead of a minute of compiler start-ups.
    set_target_properties(ferrovel_binary_data PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
else()
    add_library(ferrovel_binary_data INTERFACE)
endif()

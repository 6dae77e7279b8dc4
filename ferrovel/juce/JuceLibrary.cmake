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

# Message files: the inventory test reads the application's sources and the list of paths the
# application looks up; the language choice is tested once per locale in processes of its own.
ferrovel_test_program(MessageFilesTest program)
if(program)
    target_compile_definitions(${program} PRIVATE
        FERROVEL_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/.."
        FERROVEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
endif()

# One program, run under each locale: "name|variables (comma-separated)|language|supported".
ferrovel_add_test(ferrovel_LocaleChoice_posix unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/l10n/LocaleChoice.cpp
    ENVIRONMENT "LC_ALL=;LC_MESSAGES=;LANG=C;EXPECTED_LANGUAGE=en;EXPECTED_SUPPORTED=1")
set(FV_LOCALE_CASES
    "japanese|LANG=ja_JP.UTF-8|jp|1"
    "britishEnglish|LANG=en_GB.UTF-8|en|1"
    "german|LC_ALL=de_DE.UTF-8,LANG=ja_JP.UTF-8|en|0"
    "messagesJapanese|LC_MESSAGES=ja_JP.UTF-8,LANG=en_US.UTF-8|jp|1")
foreach(case ${FV_LOCALE_CASES})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 variables)
    list(GET fields 2 language)
    list(GET fields 3 supported)
    string(REPLACE "," ";" variables "${variables}")
    add_test(NAME ferrovel_LocaleChoice_${name} COMMAND ferrovel_LocaleChoice_posix)
    set_tests_properties(ferrovel_LocaleChoice_${name} PROPERTIES LABELS unit TIMEOUT 600
        WORKING_DIRECTORY $<TARGET_FILE_DIR:Ferrovel>
        ENVIRONMENT "LC_ALL=;LC_MESSAGES=;LANG=;${variables};EXPECTED_LANGUAGE=${language};EXPECTED_SUPPORTED=${supported}")
endforeach()

# The function bar once more with the Japanese interface (its pictures follow the language).
if(TARGET ferrovel_AreaFuncButtonTest AND XVFB_RUN)
    add_test(NAME ferrovel_AreaFuncButtonTest_japanese
        COMMAND ${XVFB_RUN} -a -s "${XVFB_SERVER_ARGS}" $<TARGET_FILE:ferrovel_AreaFuncButtonTest>)
    set_tests_properties(ferrovel_AreaFuncButtonTest_japanese PROPERTIES LABELS gui TIMEOUT 600
        RESOURCE_LOCK ferrovel_gui WORKING_DIRECTORY $<TARGET_FILE_DIR:Ferrovel>
        ENVIRONMENT "LC_ALL=;LC_MESSAGES=;LANG=ja_JP.UTF-8")
endif()

# The interface font once more on a system whose language the message files do not cover.
ferrovel_add_test(ferrovel_UIFontTest_OtherLocale unit
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/unit/UIFontTest.cpp
    ENVIRONMENT "LANG=de_DE.UTF-8;LC_ALL=de_DE.UTF-8;LC_MESSAGES=de_DE.UTF-8")

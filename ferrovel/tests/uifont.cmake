# The interface font in processes of their own, one per kind of system (the locale is read once):
# English and Japanese, which the message files cover, and German, which they do not.
if(TARGET ferrovel_UIFontTest)
    set_tests_properties(ferrovel_UIFontTest PROPERTIES
        ENVIRONMENT "LC_ALL=;LC_MESSAGES=;LANG=en_US.UTF-8;EXPECTED_SUPPORTED=1")
    foreach(case "Japanese|ja_JP.UTF-8|1" "OtherLocale|de_DE.UTF-8|0")
        string(REPLACE "|" ";" fields "${case}")
        list(GET fields 0 name)
        list(GET fields 1 locale)
        list(GET fields 2 supported)
        add_test(NAME ferrovel_UIFontTest_${name} COMMAND ferrovel_UIFontTest)
        set_tests_properties(ferrovel_UIFontTest_${name} PROPERTIES LABELS unit TIMEOUT 600
            WORKING_DIRECTORY $<TARGET_FILE_DIR:Ferrovel>
            ENVIRONMENT "LC_ALL=${locale};LC_MESSAGES=${locale};LANG=${locale};EXPECTED_SUPPORTED=${supported}")
    endforeach()
endif()

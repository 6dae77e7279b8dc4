# Stand-in effect libraries for the effect tests, built with the DSP libraries' own rules:
# fakefx-binding/ holds libraries that bind (or fail to) in particular ways, fakefx/ a complete
# set EFX1..EFX8 of linear stages whose results the chain tests compute exactly.

set(FAKE_FX_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/unit/fakefx/FakeEffect.cpp)
set(FAKE_FX_DIR ${CMAKE_CURRENT_BINARY_DIR}/fakefx)
set(FAKE_FX_BINDING_DIR ${CMAKE_CURRENT_BINARY_DIR}/fakefx-binding)

set(FAKE_BINDING_getinterfaceOnly FAKE_GETINTERFACE)
set(FAKE_BINDING_bothEntries FAKE_JTYPEIF FAKE_GETINTERFACE)
set(FAKE_BINDING_badMagic FAKE_JTYPEIF FAKE_BAD_MAGIC)
set(FAKE_BINDING_throwingEntry FAKE_JTYPEIF FAKE_THROWS)
set(FAKE_BINDING_noEntry FAKE_NONE)
set(FAKE_BINDING_fpuMeddler FAKE_JTYPEIF FAKE_FPU)
foreach(name getinterfaceOnly bothEntries badMagic throwingEntry noEntry fpuMeddler)
    efx_add_library(fakefx_${name} SOURCES ${FAKE_FX_SOURCE} OUTPUT_DIRECTORY ${FAKE_FX_BINDING_DIR}
        DEFINITIONS ${FAKE_BINDING_${name}} FAKE_NAME="${name}")
    set_target_properties(fakefx_${name} PROPERTIES OUTPUT_NAME ${name})
    list(APPEND FAKE_FX_TARGETS fakefx_${name})
endforeach()

set(FAKE_ROLE_EFX4 1)
set(FAKE_ROLE_EFX6 2)
foreach(n RANGE 1 8)
    if(DEFINED FAKE_ROLE_EFX${n})
        set(role ${FAKE_ROLE_EFX${n}})
    else()
        set(role 0)
    endif()
    efx_add_library(fakefx_EFX${n} SOURCES ${FAKE_FX_SOURCE} OUTPUT_DIRECTORY ${FAKE_FX_DIR}
        DEFINITIONS FAKE_JTYPEIF FAKE_ROLE=${role} FAKE_NAME="EFX${n}")
    set_target_properties(fakefx_EFX${n} PROPERTIES OUTPUT_NAME EFX${n})
    list(APPEND FAKE_FX_TARGETS fakefx_EFX${n})
endforeach()

foreach(test JVSTEffectTest EffectChainTest)
    ferrovel_test_program(${test} program)
    if(program)
        add_dependencies(${program} ${FAKE_FX_TARGETS})
        target_compile_definitions(${program} PRIVATE
            FAKE_FX_DIR="${FAKE_FX_DIR}" FAKE_FX_BINDING_DIR="${FAKE_FX_BINDING_DIR}")
    endif()
endforeach()

# The effect mode finds the shipped presets and libraries in "resources" beside its program.
foreach(test EffectChainTest ModeEffectTest)
    ferrovel_test_program(${test} program)
    if(program)
        add_custom_command(TARGET ${program} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E create_symlink ${PROJECT_BINARY_DIR}/ferrovel/resources
                    $<TARGET_FILE_DIR:${program}>/resources)
    endif()
endforeach()
# The effect mode's window tests run the real progress program.
ferrovel_test_program(ModeEffectTest program)
if(program AND TARGET Progress)
    add_dependencies(${program} Progress)
endif()

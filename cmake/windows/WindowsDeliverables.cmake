# What the Windows build changes on the targets that CMakeLists.txt declares.

# FLAC and Ogg Vorbis are not needed by the product, and Windows has no system copies of them.
foreach(_property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(_definitions Tavro ${_property})
    list(TRANSFORM _definitions REPLACE "^JUCE_USE_(FLAC|OGGVORBIS)=1$" "JUCE_USE_\\1=0")
    set_target_properties(Tavro PROPERTIES ${_property} "${_definitions}")
endforeach()

# Both deliverables carry our own version resource and only that one: JUCE generates a
# resources.rc for the standalone with the plug-in version in it, which is taken out again.
set(TAVRO_VERSION_RC "${PROJECT_SOURCE_DIR}/Resources/windows/TavroVersion.rc")
foreach(_target Tavro_VST3 Tavro_Standalone)
    get_target_property(_sources ${_target} SOURCES)
    if(_sources)
        list(FILTER _sources EXCLUDE REGEX "/resources\\.rc$")
        set_target_properties(${_target} PROPERTIES SOURCES "${_sources}")
    endif()
    target_sources(${_target} PRIVATE "${TAVRO_VERSION_RC}")

    # The shipped files are stripped of their symbols (half the size).
    target_link_options(${_target} PRIVATE "$<$<CONFIG:Release>:-s>")
endforeach()
target_compile_definitions(Tavro_VST3 PRIVATE "$<$<COMPILE_LANGUAGE:RC>:TAVRO_FILE_TYPE=VFT_DLL>")

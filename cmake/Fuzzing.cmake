# libFuzzer targets for the byte parsers.
#
# orbitclip_add_fuzz_target(<name> SOURCE <target source> LIBRARIES <libraries> CORPUS <folders>
#                           [MAX_LEN <bytes>])
#
# <name>_replay is built with the project's compiler and replays the corpus folders as the test
# <name>_corpus, so every build (and the sanitizer build) runs it. When clang is present, <name>
# is the libFuzzer binary itself, with AddressSanitizer and UndefinedBehaviorSanitizer; clang
# compiles the sources of the static libraries of this project that the target links (with their
# include folders), links the outside libraries they need, and the test <name>_libfuzzer_corpus
# runs the corpus through it once, each input cut to MAX_LEN bytes (libFuzzer's -max_len; without
# it, libFuzzer cuts inputs past 1 MiB). See docs/fuzzing.md.
find_program(ORBITCLIP_CLANGXX NAMES clang++ clang++-14)

# The sources of `target` and of the static and object libraries of this project that it links, their include
# folders (such as a folder of generated headers), and the outside libraries they link (files,
# flags and plain library names).
function(_orbitclip_fuzz_inputs target sources_out includes_out libraries_out)
    set(sources)
    set(includes)
    set(libraries)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY")
        if(imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND libraries $<TARGET_FILE:${target}>)
        endif()
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
        get_target_property(own_includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
    elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
        get_target_property(dir ${target} SOURCE_DIR)
        get_target_property(own ${target} SOURCES)
        foreach(source ${own})
            if(NOT IS_ABSOLUTE ${source})
                set(source ${dir}/${source})
            endif()
            list(APPEND sources ${source})
        endforeach()
        get_target_property(links ${target} LINK_LIBRARIES)
        get_target_property(own_includes ${target} INCLUDE_DIRECTORIES)
    else()
        set(links)
        set(own_includes)
    endif()
    if(own_includes)
        list(APPEND includes ${own_includes})
    endif()
    foreach(link ${links})
        if(TARGET ${link})
            _orbitclip_fuzz_inputs(${link} more_sources more_includes more_libraries)
            list(APPEND sources ${more_sources})
            list(APPEND includes ${more_includes})
            list(APPEND libraries ${more_libraries})
        elseif(IS_ABSOLUTE ${link} OR link MATCHES "^(-|\\$<)")
            list(APPEND libraries ${link})
        elseif(link)
            list(APPEND libraries -l${link})
        endif()
    endforeach()
    set(${sources_out} ${sources} PARENT_SCOPE)
    set(${includes_out} ${includes} PARENT_SCOPE)
    set(${libraries_out} ${libraries} PARENT_SCOPE)
endfunction()

function(orbitclip_add_fuzz_target name)
    cmake_parse_arguments(F "" "SOURCE;MAX_LEN" "LIBRARIES;CORPUS" ${ARGN})
    get_filename_component(source ${F_SOURCE} ABSOLUTE)
    set(corpus)
    foreach(folder ${F_CORPUS})
        get_filename_component(folder ${folder} ABSOLUTE)
        list(APPEND corpus ${folder})
    endforeach()
    set(max_len)
    if(F_MAX_LEN)
        set(max_len -max_len=${F_MAX_LEN})
    endif()

    add_executable(${name}_replay ${source} ${PROJECT_SOURCE_DIR}/tests/support/FuzzReplayMain.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBRARIES})
    add_test(NAME ${name}_corpus COMMAND ${PROJECT_SOURCE_DIR}/tests/isolate $<TARGET_FILE:${name}_replay> ${corpus})
    set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 120)

    # The libFuzzer binary carries AddressSanitizer, which a ThreadSanitizer build cannot link.
    if(NOT ORBITCLIP_CLANGXX OR ORBITCLIP_TSAN)
        return()
    endif()
    set(sources ${source})
    set(includes ${PROJECT_SOURCE_DIR})
    set(libraries)
    foreach(library ${F_LIBRARIES})
        _orbitclip_fuzz_inputs(${library} more_sources more_includes more_libraries)
        list(APPEND sources ${more_sources})
        list(APPEND includes ${more_includes})
        list(APPEND libraries ${more_libraries})
    endforeach()
    list(REMOVE_DUPLICATES sources)
    list(REMOVE_DUPLICATES includes)
    list(REMOVE_DUPLICATES libraries)
    # The compiler's own folders stay where it searches them, behind the project's.
    list(REMOVE_ITEM includes ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(TRANSFORM includes PREPEND -I)

    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    set(binary ${CMAKE_BINARY_DIR}/fuzz/${name})
    # The fuzz targets of one folder share their clang objects, so a library is compiled once; the
    # project's compiler launcher (ccache, cmake/CompilerCache.cmake) serves them as it serves
    # every other object.
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/fuzz-objects)
    file(MAKE_DIRECTORY ${folder})
    get_directory_property(built ORBITCLIP_FUZZ_OBJECTS)
    set(objects)
    foreach(file ${sources})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
        string(MAKE_C_IDENTIFIER ${relative} id)
        set(object ${folder}/${id}.o)
        if(NOT object IN_LIST built)
            add_custom_command(
                OUTPUT ${object}
                COMMAND ${ORBITCLIP_COMPILER_LAUNCHER} ${ORBITCLIP_CLANGXX} -std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link
                        ${sanitizers} ${ORBITCLIP_PREFIX_MAP} ${includes} -MD -MF ${object}.d -c ${file} -o ${object}
                DEPENDS ${file}
                DEPFILE ${object}.d
                COMMENT "Building ${relative} for the fuzz targets"
                VERBATIM)
            list(APPEND built ${object})
        endif()
        list(APPEND objects ${object})
    endforeach()
    set_directory_properties(PROPERTIES ORBITCLIP_FUZZ_OBJECTS "${built}")
    add_custom_command(
        OUTPUT ${binary}
        COMMAND ${ORBITCLIP_CLANGXX} -fsanitize=fuzzer ${sanitizers} ${objects} ${libraries} -pthread -o ${binary}
        DEPENDS ${objects}
        COMMENT "Linking ${name}"
        VERBATIM)
    add_custom_target(${name} ALL DEPENDS ${binary})
    add_test(NAME ${name}_libfuzzer_corpus
             COMMAND ${PROJECT_SOURCE_DIR}/tests/isolate ${binary} -runs=0 ${max_len} ${corpus})
    set_tests_properties(${name}_libfuzzer_corpus PROPERTIES TIMEOUT 120)
endfunction()

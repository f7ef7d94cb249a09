# Regenerates every translation catalogue from the sources into WORK_DIR and fails,
# naming the text, when a text the sources translate is missing from a committed
# catalogue. Run as: cmake -DLUPDATE=... -DSOURCE_DIR=... -DWORK_DIR=... -P this file.

cmake_minimum_required(VERSION 3.24)

file(GLOB sources "${SOURCE_DIR}/app/*.cpp" "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/canvas/*.cpp"
     "${SOURCE_DIR}/canvas/*.h")
file(GLOB catalogues "${SOURCE_DIR}/resources/translations/*.ts")
if(NOT catalogues)
    message(FATAL_ERROR "no catalogues found in ${SOURCE_DIR}/resources/translations")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The <source> texts of the live (not vanished) messages of a catalogue's contents.
function(live_sources contents result)
    # Semicolons separate CMake list items; the file filter has some.
    string(REPLACE ";" "<semicolon>" contents "${contents}")
    string(REPLACE "<message>" ";" messages "${contents}")
    set(found "")
    foreach(message IN LISTS messages)
        if(message MATCHES "type=\"(vanished|obsolete)\"")
            continue()
        endif()
        if(message MATCHES "<source>([^<]*)</source>")
            list(APPEND found "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(missing "")
foreach(catalogue IN LISTS catalogues)
    get_filename_component(name "${catalogue}" NAME)
    file(COPY "${catalogue}" DESTINATION "${WORK_DIR}")
    execute_process(COMMAND "${LUPDATE}" -silent -locations none ${sources} -ts "${WORK_DIR}/${name}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "lupdate failed for ${name}: ${output}")
    endif()
    file(READ "${catalogue}" committed)
    file(READ "${WORK_DIR}/${name}" regenerated)
    live_sources("${committed}" committedTexts)
    live_sources("${regenerated}" sourceTexts)
    foreach(text IN LISTS sourceTexts)
        if(NOT text IN_LIST committedTexts)
            string(REPLACE "<semicolon>" ";" text "${text}")
            list(APPEND missing "${name}: \"${text}\"")
        endif()
    endforeach()
endforeach()

if(missing)
    list(JOIN missing "\n  " lines)
    message(FATAL_ERROR "texts of the sources missing from the catalogues (run the update_translations target and translate them):\n  ${lines}")
endif()
message(STATUS "every text of the sources is in every catalogue")

# The manual page (MANUAL, gzip-compressed roff) names every option of corvane and of each of its
# commands, as PROGRAM's help lists them, and where the shipped presets and the melody are.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND gzip -dc ${MANUAL} RESULT_VARIABLE result OUTPUT_VARIABLE manual
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot read the manual page ${MANUAL}: ${errors}")
endif()
# help2man writes its own part's hyphens as roff's \-.
string(REPLACE "\\-" "-" manual "${manual}")

foreach(command "" render info tuning response demo)
    execute_process(COMMAND ${PROGRAM} ${command} --help RESULT_VARIABLE result
        OUTPUT_VARIABLE help ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "corvane ${command} --help failed (${result}): ${errors}")
    endif()
    string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
    list(REMOVE_DUPLICATES options)
    list(LENGTH options count)
    if(count LESS 1)
        message(FATAL_ERROR "corvane ${command} --help lists no options:\n${help}")
    endif()
    foreach(option IN LISTS options)
        string(FIND "${manual}" "${option}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "the manual page lacks ${option} of 'corvane ${command}'")
        endif()
    endforeach()
    if(command)
        string(FIND "${manual}" ".SS \"corvane ${command}\"" section)
        if(section EQUAL -1)
            message(FATAL_ERROR "the manual page has no section for 'corvane ${command}'")
        endif()
    endif()
endforeach()

foreach(text "share/corvane/presets" "bell-choir" "share/corvane/examples/melody.mid")
    string(FIND "${manual}" "${text}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "the manual page does not name ${text}")
    endif()
endforeach()

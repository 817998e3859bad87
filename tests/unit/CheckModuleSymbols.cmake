# Run as a test: cmake -DMODULE=<Corvane.so> -DNM=<nm> -DREADELF=<readelf> -P CheckModuleSymbols.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
    # "address type name"
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
    list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "CorvaneFactory")
    message(FATAL_ERROR "the module defines these dynamic symbols: ${names}; expected only CorvaneFactory")
endif()

execute_process(COMMAND ${READELF} -d ${MODULE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE readelf_result)
if(NOT readelf_result EQUAL 0 OR NOT dynamic MATCHES "NEEDED[^\n]*libcorvane_cf\\.so")
    message(FATAL_ERROR "the module does not need the shared libcorvane_cf.so")
endif()

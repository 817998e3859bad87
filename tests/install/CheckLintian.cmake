# lintian on the package that CheckPackage.cmake made in WORK: no error tag (warnings are
# printed, and do not fail the test).
cmake_minimum_required(VERSION 3.25)

file(GLOB packages ${WORK}/corvane_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${WORK}, found [${packages}]")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error --no-tag-display-limit ${packages}
    RESULT_VARIABLE result OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
message("${tags}")
if(NOT result EQUAL 0 OR tags MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian found errors (${result}):\n${tags}${errors}")
endif()

# cmake --install into a fresh temporary PREFIX, then the installed tree's checks
# (InstalledTree.cmake). The prefix stays for the LV2 tests of the installed bundle.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstalledTree.cmake)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()
check_installed_files(${PREFIX})
check_run_paths(${PREFIX})
check_demo_runs(${PREFIX} ${PREFIX}-run)
check_lv2info(${PREFIX})
check_shipped_presets(${PREFIX})

# cpack -G DEB in a fresh WORK folder, then the package: its name, its control fields, and its
# contents unpacked with dpkg-deb -x (no root, no change to the system) and checked as an
# installed tree (InstalledTree.cmake) with /usr as the prefix.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstalledTree.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CPACK} -G DEB -B ${WORK} --config ${BUILD_DIR}/CPackConfig.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture
    OUTPUT_STRIP_TRAILING_WHITESPACE)
set(package ${WORK}/corvane_${VERSION}-1_${architecture}.deb)
if(NOT EXISTS ${package})
    file(GLOB made ${WORK}/*.deb)
    message(FATAL_ERROR "cpack made [${made}], not ${package}")
endif()

execute_process(COMMAND dpkg-deb --field ${package} RESULT_VARIABLE result
    OUTPUT_VARIABLE control ERROR_VARIABLE control)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --field failed:\n${control}")
endif()
message("${control}")
# The dependencies come from dpkg-shlibdeps: the C library and the libraries corvane links.
foreach(field "Package: corvane" "Version: ${VERSION}-1" "Depends: " "libc6" "libsndfile1"
        "python3, python3-numpy" "Maintainer: The Corvane authors <"
        "Description: audio effect" "the LV2 plug-ins Corvane and Corvane (mono)"
        "Section: sound")
    string(FIND "${control}" "${field}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "the package's control fields lack \"${field}\"")
    endif()
endforeach()

set(root ${WORK}/unpacked)
execute_process(COMMAND dpkg-deb -x ${package} ${root} RESULT_VARIABLE result
    ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x failed: ${errors}")
endif()
set(root ${root}/usr)
check_installed_files(${root})
check_run_paths(${root})
check_demo_runs(${root} ${WORK}/run)
check_lv2info(${root})
check_shipped_presets(${root})

# Checks of an installed tree under ROOT, shared by the install and package tests. Every check
# fails the test with a message naming what was wrong.

# Fails unless every file the installation must hold is there.
function(check_installed_files root)
    set(expected
        ${BINDIR}/corvane
        ${PRIVATE_LIBDIR}/Corvane.so
        ${PRIVATE_LIBDIR}/libcorvane_cf.so
        ${LV2DIR}/corvane.lv2/corvane_lv2.so
        ${LV2DIR}/corvane.lv2/manifest.ttl
        ${LV2DIR}/corvane.lv2/corvane.ttl
        ${LV2DIR}/corvane.lv2/presets/bell-choir.ttl
        ${DATADIR}/corvane/presets/bell-choir.preset
        ${DATADIR}/corvane/examples/melody.mid
        ${DATADIR}/doc/corvane/README.md
        ${DATADIR}/doc/corvane/docs/command-line.md
        ${DATADIR}/doc/corvane/LICENSE
        ${DATADIR}/doc/corvane/copyright
        ${DATADIR}/doc/corvane/changelog.Debian.gz)
    if(MANUAL)
        list(APPEND expected ${MANDIR}/man1/corvane.1.gz)
    endif()
    foreach(file IN LISTS expected)
        if(NOT EXISTS ${root}/${file})
            message(FATAL_ERROR "the installation lacks ${file}")
        endif()
    endforeach()
    # The plug-in carries everything it needs: no module or library beside it.
    file(GLOB bundle_libraries ${root}/${LV2DIR}/corvane.lv2/*.so)
    if(NOT bundle_libraries STREQUAL "${root}/${LV2DIR}/corvane.lv2/corvane_lv2.so")
        message(FATAL_ERROR "the LV2 bundle holds other shared objects: ${bundle_libraries}")
    endif()
endfunction()

# Fails when a shared object or program under root has a run path that does not start at its
# own folder ($ORIGIN), or the plug-in needs a library of the project.
function(check_run_paths root)
    file(GLOB_RECURSE elf_files ${root}/${BINDIR}/* ${root}/${PRIVATE_LIBDIR}/*.so
        ${root}/${LV2DIR}/*.so)
    foreach(file IN LISTS elf_files)
        execute_process(COMMAND ${READELF} -d ${file} RESULT_VARIABLE result
            OUTPUT_VARIABLE dynamic ERROR_VARIABLE errors)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "readelf -d ${file} failed: ${errors}")
        endif()
        string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^]\n]*\\]" paths "${dynamic}")
        foreach(entry IN LISTS paths)
            string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" path "${entry}")
            string(REPLACE ":" ";" path "${path}")
            foreach(part IN LISTS path)
                if(NOT part MATCHES "^\\$ORIGIN")
                    message(FATAL_ERROR "${file} has the run path ${part}, not relative to itself")
                endif()
            endforeach()
        endforeach()
        if(file MATCHES "corvane_lv2\\.so$" AND dynamic MATCHES "corvane_cf|Corvane\\.so")
            message(FATAL_ERROR "the plug-in needs a library of the project:\n${dynamic}")
        endif()
    endforeach()
endfunction()

# Runs the installed corvane's demo with the loader reporting every file it opens: the program
# must load the module installed beside it, and nothing from the build tree.
function(check_demo_runs root work)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=libs
            ${root}/${BINDIR}/corvane demo ${work}/demo.wav
        WORKING_DIRECTORY ${work} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE loader)
    if(NOT result EQUAL 0 OR NOT EXISTS ${work}/demo.wav)
        message(FATAL_ERROR "the installed corvane demo failed (${result}):\n${output}")
    endif()
    # The loader reports every folder it searched, every file it tried and every library it
    # started ("calling init:"), named as found (through $ORIGIN/..): compare real paths.
    string(REGEX MATCHALL "calling init: [^\n]+" started "${loader}")
    set(loaded)
    foreach(entry IN LISTS started)
        string(REPLACE "calling init: " "" path "${entry}")
        get_filename_component(path "${path}" REALPATH)
        list(APPEND loaded ${path})
    endforeach()
    string(REPLACE ";" "\n" loaded_text "${loaded}")
    foreach(expected Corvane.so libcorvane_cf.so)
        get_filename_component(path "${root}/${PRIVATE_LIBDIR}/${expected}" REALPATH)
        if(NOT path IN_LIST loaded)
            message(FATAL_ERROR "the installed corvane did not load ${path}; it loaded:\n${loaded_text}")
        endif()
    endforeach()
    # The installation itself may lie inside the build folder (the tests' temporary prefix):
    # its own paths are taken out before looking for the build tree.
    get_filename_component(build_dir "${BUILD_DIR}" REALPATH)
    get_filename_component(real_root "${root}" REALPATH)
    string(REPLACE "${root}/" "<installation>/" loader "${loader}")
    string(REPLACE "${real_root}/" "<installation>/" loader "${loader}")
    string(FIND "${loader}" "${build_dir}/" into_build)
    if(NOT into_build EQUAL -1)
        string(SUBSTRING "${loader}" ${into_build} 300 around)
        message(FATAL_ERROR "the loader looked into the build tree: ...${around}")
    endif()
    message("${output}")
endfunction()

# lv2info lists the installed plug-in from the installed bundle, with only the LV2
# specifications beside it.
function(check_lv2info root)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "LV2_PATH=${root}/${LV2DIR}:${LV2_SPECS}"
            ${LV2INFO} urn:corvane:lv2:stereo
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "lv2info failed (${result}):\n${output}")
    endif()
    foreach(text "${root}/${LV2DIR}/corvane.lv2/" "Fundamental frequency" "Enabled"
            "Bell choir" "The Corvane authors")
        string(FIND "${output}" "${text}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "lv2info's listing lacks \"${text}\":\n${output}")
        endif()
    endforeach()
endfunction()

# The installed corvane finds the installed presets by name, and its help names their folder and
# never the source tree's.
function(check_shipped_presets root)
    execute_process(COMMAND ${root}/${BINDIR}/corvane tuning --preset fifths-shimmer
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT output MATCHES "Fifths")
        message(FATAL_ERROR "the installed corvane did not find the preset fifths-shimmer "
            "(${result}):\n${output}")
    endif()
    execute_process(COMMAND ${root}/${BINDIR}/corvane render --help
        RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE help)
    get_filename_component(presets "${root}/${DATADIR}/corvane/presets" ABSOLUTE)
    string(FIND "${help}" "(in ${presets})" named)
    string(FIND "${help}" "lv2/presets" source_named)
    if(NOT result EQUAL 0 OR named EQUAL -1 OR NOT source_named EQUAL -1)
        message(FATAL_ERROR "the installed corvane's help does not name ${presets} alone "
            "(${result}):\n${help}")
    endif()
endfunction()

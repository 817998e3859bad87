# Installs the corvane package laid out in the build tree (CORVANE_PYTHON_PACKAGE_DIR), run by
# cmake --install and cpack with the prefix they install under:
#  - into lib/python3/dist-packages under /usr, lib/python3.X/dist-packages under any other prefix
#    (or CORVANE_PYTHON_INSTALL_DIR when given);
#  - the shared objects without the build tree's run paths: each finds its neighbours through
#    $ORIGIN alone; not executable, as libraries are installed; stripped when the install strips
#    (cpack, cmake --install --strip);
#  - no __pycache__: the Debian package byte-compiles on installation (postinst) and removes
#    the compiled files before removal (prerm).
if(CORVANE_PYTHON_INSTALL_DIR)
    set(relative ${CORVANE_PYTHON_INSTALL_DIR})
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(relative lib/python3/dist-packages)
else()
    set(relative lib/python3.${CORVANE_PYTHON_MINOR}/dist-packages)
endif()
set(destination ${CMAKE_INSTALL_PREFIX}/${relative})

file(INSTALL ${CORVANE_PYTHON_PACKAGE_DIR} DESTINATION ${destination}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE
    PATTERN __pycache__ EXCLUDE)

file(GLOB shared_objects $ENV{DESTDIR}${destination}/corvane/*.so)
foreach(object IN LISTS shared_objects)
    execute_process(COMMAND readelf -d ${object} OUTPUT_VARIABLE dynamic)
    if(dynamic MATCHES "R(UN)?PATH")
        file(RPATH_SET FILE ${object} NEW_RPATH "\$ORIGIN")
    endif()
    if(CMAKE_INSTALL_DO_STRIP AND CORVANE_STRIP)
        execute_process(COMMAND ${CORVANE_STRIP} --strip-unneeded ${object})
    endif()
endforeach()

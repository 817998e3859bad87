# dpkg installs the package that CheckPackage.cmake made in WORK into a temporary root, then
# removes it: never into the system. The maintainer scripts run outside a chroot with DPKG_ROOT
# set to that root (--force-script-chrootless), as the package's scripts allow; the root holds
# none of the package's dependencies (--force-depends).
#  - installed: the Python package, when the build has one, is byte-compiled (postinst) and
#    imports from that root;
#  - removed: nothing of the package is left, no __pycache__ either (prerm).
cmake_minimum_required(VERSION 3.25)

file(GLOB packages ${WORK}/corvane_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${WORK}, found [${packages}]")
endif()
set(root ${WORK}/root)
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
file(TOUCH ${root}/var/lib/dpkg/status ${root}/var/lib/dpkg/available)
set(dpkg dpkg --root=${root} --log=${WORK}/dpkg.log --force-script-chrootless --force-depends)

function(run_dpkg what)
    execute_process(COMMAND ${dpkg} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg ${what} failed (${result}):\n${output}")
    endif()
endfunction()

run_dpkg("install" --install ${packages})
# A build without the Python package (a sanitizer build) makes a package without it.
if(PYTHON_PACKAGE)
    set(python_package ${root}/usr/lib/python3/dist-packages/corvane)
    file(GLOB compiled ${python_package}/__pycache__/*.pyc)
    if(NOT compiled)
        message(FATAL_ERROR "the postinst did not byte-compile ${python_package}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env
            PYTHONPATH=${root}/usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1 python3 -c
            "import corvane, sys; assert corvane.__file__.startswith(sys.argv[1]); print(corvane.Effect(44100, 1).tuning()[0])"
            ${python_package}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the installed Python package did not import (${result}):\n${output}")
    endif()
endif()

run_dpkg("remove" --remove corvane)
file(GLOB_RECURSE left LIST_DIRECTORIES true ${root}/usr/*)
if(left)
    string(REPLACE ";" "\n" left "${left}")
    message(FATAL_ERROR "dpkg --remove left behind:\n${left}")
endif()

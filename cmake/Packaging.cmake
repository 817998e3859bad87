# What the installation holds beyond the programs and the plug-in (documents, the licence, the
# preset files), and the Debian package made from it with `cpack -G DEB`.
set(CORVANE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvane)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CORVANE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CORVANE_INSTALL_DOCDIR})

# The melody the README plays the fundamental with (`corvane render --midi`).
install(FILES ${PROJECT_SOURCE_DIR}/examples/melody.mid
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/corvane/examples)

# The preset files that `corvane --preset` reads (the LV2 bundle carries them as LV2 presets).
file(GLOB shipped_presets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lv2/presets/*.preset)
install(FILES ${shipped_presets} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/corvane/presets)

# Debian's copyright file (machine-readable format), made from LICENSE: the licence text with
# each line indented by one space and each empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(STRIP "${licence_text}" licence_text)
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " licence_text "${licence_text}")
set(debian_copyright ${PROJECT_BINARY_DIR}/copyright)
file(WRITE ${debian_copyright}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: corvane\n\n"
    "Files: *\n"
    "Copyright: 2026 the Corvane authors\n"
    "License: ISC\n"
    " ${licence_text}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${debian_copyright} DESTINATION ${CORVANE_INSTALL_DOCDIR})

# Who answers for the package: Debian requires a name and an address.
set(CORVANE_PACKAGE_MAINTAINER "The Corvane authors <corvane@example.org>" CACHE STRING
    "The Debian package's Maintainer field: a name and an e-mail address")
# The package's version: the project's, with the Debian revision 1.
set(CORVANE_PACKAGE_VERSION ${PROJECT_VERSION}-1)

# Debian's changelog of the package, compressed as Debian keeps it (gzip -n: no time stamp, so the
# same source makes the same file).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.Debian.in
    ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/changelog.Debian RESULT_VARIABLE gzipped)
if(NOT gzipped EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${PROJECT_BINARY_DIR}/changelog.Debian")
endif()
install(FILES ${PROJECT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CORVANE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "the Corvane authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio effect: a bank of filters tuned to a musical scale")
set(CPACK_PACKAGE_DESCRIPTION [=[Corvane runs every channel of its input through a bank of up to 120 filters
tuned to a musical scale above a fundamental frequency, glides to a new tuning
when the fundamental changes, and mixes the bank's sum with the dry signal.
The package holds the command-line host corvane (render audio files, show the
tuning and the response), the LV2 plug-ins Corvane and Corvane (mono), with
their presets, and the Python package corvane.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install runs with the prefix /usr (and the staging folder as DESTDIR), so the Python
# package goes where Debian's Python finds it (python/InstallPackage.cmake).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# Programs and libraries without their symbol tables, as Debian ships them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # corvane_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_LICENSE ISC)
# The dependencies are what dpkg-shlibdeps finds the programs and the plug-in linked against; it
# finds the package's own private library through the programs' $ORIGIN-relative run paths. The
# Python package needs the interpreter and NumPy besides; its batch runner needs soundfile and
# Dask, which only it uses.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-soundfile, python3-dask, python3-distributed")
# Byte-compiles the Python package on installation and removes the compiled files on removal.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# Installation, the Debian package and the Windows ZIP, the demo run on the
# samples, and the checks of the installed tree, the package and the README
# transcripts.

# --- Installation ----------------------------------------------------------

if(WIN32)
  # The Windows ZIP: the programs at the top, the manual pages as plain
  # ASCII text files with CR LF line ends, README.txt for Windows users, the README,
  # the licence and the examples.
  set(DOSTEXT_MANUAL_TEXTS)
  foreach(page meraldix quentavo)
    set(text ${CMAKE_BINARY_DIR}/${page}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/man_to_text.sh
              ${PROJECT_SOURCE_DIR}/man/${page}.1 ${text}
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
              ${PROJECT_SOURCE_DIR}/packaging/man_to_text.sh
              ${PROJECT_SOURCE_DIR}/packaging/windows/ascii_letters.tmac
      COMMENT "Manual page ${page}.1 as text"
      VERBATIM)
    list(APPEND DOSTEXT_MANUAL_TEXTS ${text})
  endforeach()
  add_custom_target(manual_texts ALL DEPENDS ${DOSTEXT_MANUAL_TEXTS})
  # README.txt is kept with LF line ends (or whatever a checkout gives) and
  # written with CR LF ones, its @PROJECT_VERSION@ filled in and its title
  # underlined by as many = as the filled-in title is long
  # (@DOSTEXT_WINDOWS_TITLE_RULE@); configuring again follows every change
  # of it.
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
       DOSTEXT_WINDOWS_TITLE LIMIT_COUNT 1)
  string(CONFIGURE "${DOSTEXT_WINDOWS_TITLE}" DOSTEXT_WINDOWS_TITLE @ONLY)
  string(LENGTH "${DOSTEXT_WINDOWS_TITLE}" DOSTEXT_WINDOWS_TITLE_LENGTH)
  string(REPEAT "=" ${DOSTEXT_WINDOWS_TITLE_LENGTH} DOSTEXT_WINDOWS_TITLE_RULE)
  set(DOSTEXT_WINDOWS_README ${CMAKE_BINARY_DIR}/README.txt)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
                 ${DOSTEXT_WINDOWS_README} @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS meraldix quentavo RUNTIME DESTINATION .)
  install(FILES ${DOSTEXT_MANUAL_TEXTS} ${DOSTEXT_WINDOWS_README}
                ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION .)
  # The guides README.md links to, beside it as in the source.
  install(FILES ${PROJECT_SOURCE_DIR}/doc/unix.md ${PROJECT_SOURCE_DIR}/doc/dos.md
    DESTINATION doc)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  endif()
  set(DOSTEXT_EXAMPLES_DESTINATION examples)
else()
  install(TARGETS meraldix quentavo
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Manual pages and the changelog are installed compressed with gzip -9n (no
  # name or time stamp in the header, so a rebuild gives the same bytes), as
  # Debian's policy asks; man reads them so under any prefix. Without gzip
  # (not a Debian-like host) they are installed as they are.
  find_program(DOSTEXT_GZIP gzip)
  set(DOSTEXT_DOC_SOURCES
    ${PROJECT_SOURCE_DIR}/man/meraldix.1
    ${PROJECT_SOURCE_DIR}/man/quentavo.1
    ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
  set(DOSTEXT_DOC_FILES)
  foreach(source IN LISTS DOSTEXT_DOC_SOURCES)
    get_filename_component(name ${source} NAME)
    if(DOSTEXT_GZIP)
      set(packed ${CMAKE_BINARY_DIR}/doc/${name}.gz)
      add_custom_command(OUTPUT ${packed}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_BINARY_DIR}/doc/${name}
        COMMAND ${DOSTEXT_GZIP} -9nf ${CMAKE_BINARY_DIR}/doc/${name}
        DEPENDS ${source}
        COMMENT "Compressing ${name}")
      list(APPEND DOSTEXT_DOC_FILES ${packed})
    else()
      list(APPEND DOSTEXT_DOC_FILES ${source})
    endif()
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${DOSTEXT_DOC_FILES})
  list(GET DOSTEXT_DOC_FILES 0 DOSTEXT_MERALDIX_PAGE)
  list(GET DOSTEXT_DOC_FILES 1 DOSTEXT_QUENTAVO_PAGE)
  list(GET DOSTEXT_DOC_FILES 2 DOSTEXT_CHANGELOG)

  install(FILES ${DOSTEXT_MERALDIX_PAGE} ${DOSTEXT_QUENTAVO_PAGE}
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The machine-readable copyright file holds the licence of LICENSE.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
                ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
                ${DOSTEXT_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The guides README.md links to, beside it as in the source.
  install(FILES ${PROJECT_SOURCE_DIR}/doc/unix.md ${PROJECT_SOURCE_DIR}/doc/dos.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
  set(DOSTEXT_EXAMPLES_DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()
file(GLOB DOSTEXT_EXAMPLES
  ${PROJECT_SOURCE_DIR}/examples/*.TXT
  ${PROJECT_SOURCE_DIR}/examples/*.PRO)
install(FILES ${DOSTEXT_EXAMPLES}
  DESTINATION ${DOSTEXT_EXAMPLES_DESTINATION})
# The statically linked programs are an exception lintian must be told of;
# the file says why. It belongs to the package only: `cmake --install`
# leaves it out (component debian, which the package adds below).
if(DOSTEXT_STATIC_RUNTIME AND NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME dostext
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# --- Debian package (cpack -G DEB), Windows ZIP (cpack -G ZIP) ----------------

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_PACKAGE_NAME dostext)
set(CPACK_PACKAGE_VENDOR "dostext developers")
set(CPACK_PACKAGE_CONTACT "dostext developers <dostext@dostext.dev>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "sort lines ignoring case and accents, check the check byte of .PRO files")
set(CPACK_PACKAGE_DESCRIPTION
"Two console programs, each with two command lines. The Unix command line
is for today's files and for scripts: UTF-8 or code page 437, LF, CR LF or
CR line ends, lines of any length and any number of files, messages on
standard error and an exit status that tells what happened. The DOS command
line is the old DOS program as it was, for code page 437 text files with
CR LF line ends: its banner, its questions and its limits.
.
meraldix sorts the lines of text files in dictionary order: letter case
does not count, accented letters count as their base letters and the sharp
s as SS; on request quotes are left out of the comparison and numbers are
compared by value.
.
quentavo checks the check byte of .PRO files, text files of hexadecimal
digit pairs, and corrects it on request.")
# The package's time stamps: SOURCE_DATE_EPOCH when given, else the time
# of the source's last commit, read when cpack runs (the file says how).
set(CPACK_DOSTEXT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/debian/source_date.cmake)
if(NOT WIN32)
  # Everything cmake --install installs, and the package's own files.
  set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Folders 0755 in the package whatever the packager's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/folder_modes.cmake)
# The .deb's members 0644 too: the umask leaves no trace in the package.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/member_modes.cmake)
# Statically linked programs need no other package; otherwise only the C
# and C++ runtime.
find_program(DOSTEXT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DOSTEXT_STATIC_RUNTIME)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
elseif(DOSTEXT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
# A static meraldix with ICU's code maps ICU's data from the system's ICU
# package when --locale asks for it: recommended, as only --locale needs it.
if(DOSTEXT_ICU_DATA_FILE)
  execute_process(COMMAND dpkg-query -S ${DOSTEXT_ICU_DATA_FILE}
                  OUTPUT_VARIABLE icu_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^:, ]+" icu_package "${icu_owner}")
  if(icu_package)
    execute_process(COMMAND dpkg-query -W -f=\${Version} ${icu_package}
                    OUTPUT_VARIABLE icu_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[0-9.]+" icu_version "${icu_version}")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${icu_package} (>= ${icu_version})")
  endif()
endif()
include(CPack)

# --- Demo: both programs on the shipped samples -------------------------------

add_custom_target(demo
  COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/demo.sh
          $<TARGET_FILE:meraldix> $<TARGET_FILE:quentavo>
          ${PROJECT_SOURCE_DIR}/examples ${CMAKE_BINARY_DIR}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  USES_TERMINAL
  COMMENT "Sorting examples/WORDS.TXT and checking examples/SAMPLE.PRO in ${CMAKE_BINARY_DIR}")
add_dependencies(demo meraldix quentavo)

# --- Checks ---------------------------------------------------------------------

# The Windows ZIP's check needs no test framework and runs on the build
# machine: the windows workflow's test step, in a build without the tests.
if(WIN32)
  enable_testing()
  add_test(NAME packaging.zip
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_zip.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.zip PROPERTIES SKIP_RETURN_CODE 77)
endif()

if(DOSTEXT_TESTS)
  set(DOSTEXT_PROGRAM_FILES $<TARGET_FILE:meraldix> $<TARGET_FILE:quentavo>)
  add_test(NAME packaging.install
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_install.sh
            ${CMAKE_BINARY_DIR})
  add_test(NAME packaging.deb
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_package.sh
            ${CMAKE_BINARY_DIR})
  # A second build of the source in another folder: its package must be
  # the build tree's, byte for byte.
  add_test(NAME packaging.reproducible
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_reproducible.sh
            ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  # The demo target's run, in a folder of its own.
  add_test(NAME packaging.demo
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/demo.sh
            ${DOSTEXT_PROGRAM_FILES} ${PROJECT_SOURCE_DIR}/examples
            ${CMAKE_BINARY_DIR}/packaging_demo_test)
  # The demo stops at a program that ends with another status than the one
  # it shows: here a quentavo that finds every file right.
  find_program(DOSTEXT_TRUE_PROGRAM true)
  if(DOSTEXT_TRUE_PROGRAM)
    add_test(NAME packaging.demo_status
      COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/demo.sh
              $<TARGET_FILE:meraldix> ${DOSTEXT_TRUE_PROGRAM}
              ${PROJECT_SOURCE_DIR}/examples
              ${CMAKE_BINARY_DIR}/packaging_demo_status_test)
    set_tests_properties(packaging.demo_status PROPERTIES
      PASS_REGULAR_EXPRESSION "demo: true ended with status 0, not 1")
  endif()
  add_test(NAME packaging.readme_transcripts
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check_readme.sh
            ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/examples
            ${DOSTEXT_PROGRAM_FILES}
            ${PROJECT_SOURCE_DIR}/doc/unix.md ${PROJECT_SOURCE_DIR}/doc/dos.md
            ${PROJECT_SOURCE_DIR}/doc/contributing.md ${PROJECT_SOURCE_DIR}/bench/README.md)
  set_tests_properties(packaging.install packaging.deb packaging.reproducible
                       packaging.demo packaging.readme_transcripts
    PROPERTIES SKIP_RETURN_CODE 77)
  # cpack installs the build tree as cmake --install does; one at a time.
  set_tests_properties(packaging.install packaging.deb packaging.reproducible
    PROPERTIES RESOURCE_LOCK dostext_install_tree)
  # It builds the programs again.
  set_tests_properties(packaging.reproducible PROPERTIES TIMEOUT 900)
endif()

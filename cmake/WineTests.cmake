# The run tables of both programs against the Windows programs under wine:
# the same test binaries, told by DOSTEXT_WINE and DOSTEXT_WINDOWS_BUILD to
# start the .exe files of the Windows build (cmake --workflow --preset
# windows) through wine64. The tests carry the label "wine", by which the
# wine test preset picks them from the build's other tests.

if(NOT DOSTEXT_TESTS OR WIN32)
  message(FATAL_ERROR "DOSTEXT_WINE_TESTS needs the tests of a Linux build")
endif()
find_program(DOSTEXT_WINE64 NAMES wine64 PATHS /usr/lib/wine)
find_program(DOSTEXT_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine)
if(NOT DOSTEXT_WINE64 OR NOT DOSTEXT_WINESERVER)
  message(FATAL_ERROR "DOSTEXT_WINE_TESTS needs wine64 and wineserver "
    "(Debian wine64: .ci/install-deps --windows)")
endif()
set(DOSTEXT_WINDOWS_BUILD "${PROJECT_SOURCE_DIR}/build/windows" CACHE PATH
  "The Windows build whose programs the wine tests run")

set(wine_environment
  WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
  WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml=
  DOSTEXT_WINE=${DOSTEXT_WINE64}
  DOSTEXT_WINDOWS_BUILD=${DOSTEXT_WINDOWS_BUILD})

add_test(NAME wine.start
  COMMAND sh ${PROJECT_SOURCE_DIR}/testing/wine_start.sh
          ${DOSTEXT_WINE64} ${DOSTEXT_WINESERVER} ${DOSTEXT_WINDOWS_BUILD})
add_test(NAME wine.stop COMMAND ${DOSTEXT_WINESERVER} -k)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# The terminal runs drive the Linux program through a pseudo-terminal,
# which wine has no equivalent of: they stay out.
add_test(NAME wine.meraldix_test
  COMMAND meraldix_test --gtest_filter=-MeraldixAtTerminal.*)
add_test(NAME wine.quentavo_test COMMAND quentavo_test)
add_test(NAME wine.hostile_test COMMAND hostile_test)
add_test(NAME wine.windows_test COMMAND windows_test)
set_tests_properties(wine.start wine.stop wine.meraldix_test wine.quentavo_test
                     wine.hostile_test wine.windows_test
  PROPERTIES LABELS wine ENVIRONMENT "${wine_environment}")
set_tests_properties(wine.meraldix_test wine.quentavo_test wine.hostile_test
                     wine.windows_test
  PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900)

# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE): the
# time stamps in the package are SOURCE_DATE_EPOCH's, so that two builds of
# one commit give the same package byte for byte. When the environment does
# not give it, it is the time of the source's last commit; without git (a
# source tarball), a fixed time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  # 2026-01-01 00:00:00 UTC.
  set(dostext_source_date 1767225600)
  find_program(dostext_git git)
  if(dostext_git)
    execute_process(
      COMMAND ${dostext_git} -C ${CPACK_DOSTEXT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE dostext_commit_date
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET
      RESULT_VARIABLE dostext_git_status)
    if(dostext_git_status EQUAL 0 AND dostext_commit_date MATCHES "^[0-9]+$")
      set(dostext_source_date ${dostext_commit_date})
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${dostext_source_date})
endif()

# Run by cpack after it has built the packages (CPACK_POST_BUILD_SCRIPTS):
# the three members of a .deb (an ar archive) carry mode 100644 whatever the
# packager's umask. cpack gives them the modes of the files it made them
# from, so a umask of 077 would give 100600 and another package, byte for
# byte, than a umask of 022.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  # After the 8 bytes of "!<arch>\n", each member is a 60-byte header (its
  # mode in octal at 40, its size in decimal at 48) and its bytes, padded to
  # an even length.
  set(offset 8)
  while(offset LESS size)
    math(EXPR mode_offset "${offset} + 40")
    # Read as hexadecimal: file(READ) in text mode adds a line end.
    file(READ "${package}" mode OFFSET ${mode_offset} LIMIT 8 HEX)
    math(EXPR size_offset "${offset} + 48")
    file(READ "${package}" member_size OFFSET ${size_offset} LIMIT 10 HEX)
    # ASCII digits are 30 to 39, the blanks after them 20.
    string(REGEX REPLACE "(20)+$" "" member_size "${member_size}")
    string(REGEX REPLACE "3([0-9])" "\\1" member_size "${member_size}")
    if(NOT member_size MATCHES "^[0-9]+$" OR NOT mode MATCHES "^313030(3[0-7])+(20)*$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    if(NOT mode STREQUAL "3130303634342020")  # "100644  "
      execute_process(
        COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none"
                sh "${package}" ${mode_offset}
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${package}: the mode of the member at byte ${offset} was not set")
      endif()
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()

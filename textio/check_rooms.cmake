# Checks the include rules of the layer's rooms (cmake -P, SOURCE_DIR set):
# host/ includes only host/; dos/ and bytes/ include host/ and their own
# room; the Unix command lines include nothing of dos/; no product file
# includes the tests' support. Each broken rule is printed; any fails.
set(broken "")
function(check_includes files allowed_pattern)
  foreach(file IN LISTS files)
    if(file MATCHES "_test\\.cc$")
      continue()
    endif()
    file(STRINGS ${file} lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "${allowed_pattern}")
        set(broken "${broken}\n  ${file}: ${included}" PARENT_SCOPE)
      endif()
    endforeach()
  endforeach()
endfunction()

file(GLOB host_files ${SOURCE_DIR}/textio/host/*.h ${SOURCE_DIR}/textio/host/*.cc)
check_includes("${host_files}" "^textio/host/")
file(GLOB dos_files ${SOURCE_DIR}/textio/dos/*.h ${SOURCE_DIR}/textio/dos/*.cc)
check_includes("${dos_files}" "^textio/(host|dos)/")
file(GLOB bytes_files ${SOURCE_DIR}/textio/bytes/*.h ${SOURCE_DIR}/textio/bytes/*.cc)
check_includes("${bytes_files}" "^textio/(host|bytes)/")
set(unix_files ${SOURCE_DIR}/sorter/meraldix_unix.cc ${SOURCE_DIR}/checksum/quentavo_unix.cc)
check_includes("${unix_files}" "^(textio/(host|bytes)/|sorter/|checksum/)")
file(GLOB product_files ${SOURCE_DIR}/sorter/*.h ${SOURCE_DIR}/sorter/*.cc
     ${SOURCE_DIR}/checksum/*.h ${SOURCE_DIR}/checksum/*.cc)
check_includes("${product_files}" "^(textio|sorter|checksum)/")
if(broken)
  message(FATAL_ERROR "includes across the layer's rooms:${broken}")
endif()

# Checks the include rules of the layer's rooms and of meraldix's folders
# (cmake -P, SOURCE_DIR set): host/ includes only host/; dos/ and bytes/
# include host/ and their own room; the Unix command lines include nothing
# of dos/; no product file includes the tests' support. A test source
# (*_test.cc) of meraldix's folders keeps its folder's rule and may include
# the tests' support besides (testing/, sorter/reference/); the layer's
# own tests include what they test. Each broken rule is printed; any fails.
set(broken "")
function(check_includes files allowed_pattern)
  foreach(file IN LISTS files)
    set(allowed "${allowed_pattern}")
    if(file MATCHES "_test\\.cc$")
      if(NOT test_pattern)
        continue()
      endif()
      set(allowed "${test_pattern}|${allowed_pattern}")
    endif()
    file(STRINGS ${file} lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "${allowed}")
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
# meraldix's folders: order/ stands on the byte layer; dos/ on the order
# and the DOS text layer; engine/ on the order and the byte layer; unix/ on
# the engine; main.cc chooses between dos/ and unix/. Nothing includes the
# folder above it or beside it, and no product file the reference sort the
# tests check against.
set(sorter_bytes "textio/(host|bytes)/")
function(check_folder folder allowed_pattern)
  set(test_pattern "^(testing|sorter/reference)/")
  file(GLOB files ${SOURCE_DIR}/sorter/${folder}/*.h ${SOURCE_DIR}/sorter/${folder}/*.cc)
  check_includes("${files}" "${allowed_pattern}")
  set(broken "${broken}" PARENT_SCOPE)
endfunction()
check_folder(order "^(${sorter_bytes}|sorter/order/)")
check_folder(dos "^(textio/(host|dos)/|sorter/(order|dos)/)")
check_folder(engine "^(${sorter_bytes}|sorter/(order|engine)/)")
check_folder(unix "^(${sorter_bytes}|sorter/(order|engine|unix)/)")
check_folder(reference "^(textio/|sorter/(order|dos|reference)/)")
check_includes("${SOURCE_DIR}/sorter/main.cc" "^sorter/(dos|unix)/")
# The Unix command line of quentavo includes nothing of the DOS text layer.
check_includes("${SOURCE_DIR}/checksum/quentavo_unix.cc" "^(${sorter_bytes}|checksum/)")
file(GLOB product_files ${SOURCE_DIR}/checksum/*.h ${SOURCE_DIR}/checksum/*.cc)
check_includes("${product_files}" "^(textio|checksum)/")
if(broken)
  message(FATAL_ERROR "includes across the layer's rooms:${broken}")
endif()

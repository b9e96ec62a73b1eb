# The longjmp rule of module/module.h, checked: host_end_procedure unwinds
# module frames with longjmp, so no module source may bring in a type with a
# destructor. The module includes only C headers (and the compiler's
# intrinsics, POSIX threads for the kernels that join their workers before
# returning, and the dynamic loader's C lookup for the BLAS's optional
# calls); any other angle-bracket include, a C++ standard header above all,
# fails this check. Run: cmake -DSOURCE_DIR=<repo> -P longjmp_rule.cmake
set(allowed
  assert.h ctype.h errno.h float.h inttypes.h limits.h math.h stdarg.h stddef.h
  stdint.h stdio.h stdlib.h string.h xmmintrin.h emmintrin.h pthread.h unistd.h dlfcn.h)
set(bad "")
foreach(dir module syntax setup table analysis output zma)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${dir}/*.cpp" "${SOURCE_DIR}/${dir}/*.h")
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" header "${line}")
      list(FIND allowed "${header}" at)
      if(at EQUAL -1)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
        list(APPEND bad "${rel}: <${header}>")
      endif()
    endforeach()
    # a quoted include of a host header would bring the host's C++ types in
    file(STRINGS "${f}" hostlines REGEX "^[ \t]*#[ \t]*include[ \t]*\"host/")
    foreach(line ${hostlines})
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
      list(APPEND bad "${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "module sources include headers the longjmp rule forbids "
                      "(only C headers; see module/module.h):\n  ${text}")
endif()
message(STATUS "longjmp rule: module sources include only C headers")

# A replay leaves no scratch file or folder behind. Run with -DREPLAY=<program>
# -DCORPUS=<folder> -DWORK=<folder>. With TMPDIR naming a missing folder the
# replay must fail, which shows that it makes its scratch space there; with
# TMPDIR naming a fresh folder it must pass and leave that folder empty.
file(REMOVE_RECURSE ${WORK})
set(ENV{TMPDIR} ${WORK}/missing)
execute_process(COMMAND ${REPLAY} ${CORPUS} RESULT_VARIABLE missing_rc OUTPUT_QUIET ERROR_QUIET)
if(missing_rc EQUAL 0)
  message(FATAL_ERROR "${REPLAY} ran although TMPDIR names a missing folder: its scratch space is elsewhere")
endif()
file(MAKE_DIRECTORY ${WORK})
set(ENV{TMPDIR} ${WORK})
execute_process(COMMAND ${REPLAY} ${CORPUS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${REPLAY} failed: ${rc}")
endif()
file(GLOB left RELATIVE ${WORK} ${WORK}/*)
file(REMOVE_RECURSE ${WORK})
if(left)
  message(FATAL_ERROR "${REPLAY} left behind: ${left}")
endif()

# Runs a test executable with WORK as its temporary folder and checks that WORK holds no
# "kestrova-test-" folder afterwards.
#   cmake -DTESTS=... -DWORK=... -P leaves_no_temporary_folder.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{TMPDIR} "${WORK}")
execute_process(COMMAND "${TESTS}" RESULT_VARIABLE code OUTPUT_VARIABLE said ERROR_VARIABLE said TIMEOUT 50)
file(GLOB left LIST_DIRECTORIES true "${WORK}/kestrova-test-*")
file(REMOVE_RECURSE "${WORK}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${TESTS} ended with '${code}'\n${said}")
endif()
if(left)
  message(FATAL_ERROR "the tests left temporary folders: ${left}")
endif()

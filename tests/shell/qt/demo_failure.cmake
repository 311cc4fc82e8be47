# Runs kestrova_demo on a patients folder set up as CASE says and checks that it ends,
# with a non-zero code, saying what is missing (EXPECT, a regular expression).
#   cmake -DDEMO=... -DWORK=... -DCASE=... -DEXPECT=... -P demo_failure.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/patients")
if(CASE STREQUAL "study_without_dcm")
  file(WRITE "${WORK}/patients/p1/notes.txt" "no slices here\n")
elseif(CASE STREQUAL "unreadable_dcm")
  file(WRITE "${WORK}/patients/p1/IM1.dcm" "not a DICOM file\n")
elseif(NOT CASE STREQUAL "empty")
  message(FATAL_ERROR "unknown case ${CASE}")
endif()
execute_process(
  COMMAND "${DEMO}" "${WORK}/patients" "${WORK}/out"
  RESULT_VARIABLE code
  OUTPUT_VARIABLE said
  ERROR_VARIABLE complained
  TIMEOUT 40)
file(REMOVE_RECURSE "${WORK}")
if(NOT code MATCHES "^[0-9]+$" OR code EQUAL 0)
  message(FATAL_ERROR "kestrova_demo ended with '${code}'\n${said}\n${complained}")
endif()
if(NOT complained MATCHES "${EXPECT}")
  message(FATAL_ERROR "kestrova_demo did not say '${EXPECT}':\n${said}\n${complained}")
endif()
message(STATUS "kestrova_demo ended with ${code}: ${complained}")

# Helpers shared by the module folders.

# kestrova_library(NAME [DEPS dep...] [SOURCES_DIR dir])
# Builds a static library from every .cpp below the current folder (or SOURCES_DIR).
function(kestrova_library name)
  cmake_parse_arguments(ARG "" "SOURCES_DIR" "DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_SOURCES_DIR)
    set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    # A folder whose first code has not landed yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# kestrova_tests(SUBSYSTEM [DEPS dep...])
# One test executable per subsystem from every *_test.cpp of tests/<subsystem>/,
# labelled with the subsystem so that `ctest -L <subsystem>` runs it alone.
function(kestrova_tests subsystem)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${subsystem}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} test_support threadsafe_death_tests GTest::gtest GTest::gmock
    GTest::gtest_main)
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${subsystem}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
endfunction()

# kestrova_bench(SUBSYSTEM [DEPS dep...])
# One benchmark executable per subsystem from every *_bench.cpp of bench/<subsystem>/.
function(kestrova_bench subsystem)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${subsystem}_bench ${sources})
  target_link_libraries(${subsystem}_bench PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${subsystem}_bench PRIVATE KESTROVA_DATA_DIR="${KESTROVA_DATA_DIR}")
endfunction()

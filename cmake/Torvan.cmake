# Shared build settings and helpers for every subsystem.

set(TORVAN_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND TORVAN_WARNINGS -Wshadow=local)
endif()
if(TORVAN_WERROR)
  list(APPEND TORVAN_WARNINGS -Werror)
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

# Adds a folder when it exists and its subsystem is selected by TORVAN_ONLY.
function(torvan_add_part dir name)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    return()
  endif()
  if(TORVAN_ONLY)
    list(FIND TORVAN_ONLY ${name} found)
    if(found EQUAL -1)
      return()
    endif()
  endif()
  add_subdirectory(${dir} ${ARGN})
endfunction()

# torvan_library(NAME SOURCES ... DEPS ...): a static library whose public headers are reached
# as "<folder>/<header>.h" from src/.
function(torvan_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TORVAN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# torvan_test(NAME SOURCES ... DEPS ... [LABELS ...]): a GoogleTest program registered with CTest.
function(torvan_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TORVAN_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} torvan_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TORVAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TORVAN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# torvan_postgres_variant(NAME): runs the GoogleTest program NAME a second time against a
# throw-away PostgreSQL (tests named "pg.…"), which a CTest fixture starts before them and stops
# after them. If it cannot start, those tests do not run and the test run fails.
function(torvan_postgres_variant name)
  string(MD5 tag "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${tag}" 0 12 tag)
  # Under /tmp, since the server runs as the postgres account when the tests run as root.
  set(dir "/tmp/torvan-pg-${tag}")
  set(conn "${CMAKE_BINARY_DIR}/postgres-test.conn")
  get_property(defined GLOBAL PROPERTY TORVAN_POSTGRES_FIXTURE)
  if(NOT defined)
    set_property(GLOBAL PROPERTY TORVAN_POSTGRES_FIXTURE ON)
    set(script "${CMAKE_SOURCE_DIR}/scripts/postgres-instance")
    add_test(NAME postgres.start COMMAND sh -c "rm -f \"$2\"; \"$0\" stop \"$1\"; rm -rf \"$1\"; \"$0\" start \"$1\" > \"$2\" || { echo 'the throw-away PostgreSQL for the pg.* tests did not start (see above)' >&2; exit 1; }"
      ${script} ${dir} ${conn})
    add_test(NAME postgres.stop COMMAND sh -c "\"$0\" stop \"$1\"; rm -rf \"$1\" \"$2\"" ${script} ${dir} ${conn})
    set_tests_properties(postgres.start PROPERTIES FIXTURES_SETUP postgres LABELS integration)
    set_tests_properties(postgres.stop PROPERTIES FIXTURES_CLEANUP postgres LABELS integration)
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "pg." DISCOVERY_TIMEOUT 60 PROPERTIES LABELS integration
    FIXTURES_REQUIRED postgres ENVIRONMENT "TORVAN_TEST_POSTGRES=${conn}")
endfunction()

# The tests of a test program, for ctest. Those named in MEASURING_MEMORY (a
# gtest filter) measure their own peak memory: they run with AddressSanitizer's
# quarantine off, or the freed memory it holds back would count as theirs. The
# others keep it, to catch a use after free.
function(ombrix_discover_tests target)
  cmake_parse_arguments(ARG "" "MEASURING_MEMORY" "" ${ARGN})
  set(discovery DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  if(NOT ARG_MEASURING_MEMORY)
    gtest_discover_tests(${target} ${discovery})
    return()
  endif()
  gtest_discover_tests(${target} TEST_FILTER "-${ARG_MEASURING_MEMORY}" ${discovery})
  gtest_discover_tests(${target} TEST_FILTER "${ARG_MEASURING_MEMORY}" ${discovery}
    ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::quarantine_size_mb=0")
endfunction()

# One static library per directory: every .cpp below it except *_test.cpp and
# main.cpp. Tests beside the code (*_test.cpp) go into one test program per
# library, so adding a file never means editing a shared list.
function(ombrix_library name dir)
  cmake_parse_arguments(ARG "" "MEASURING_MEMORY" "LINKS;TEST_LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} ${scope} ${ARG_LINKS})

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_LINKS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      OMBRIX_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}" OMBRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    ombrix_discover_tests(${name}_tests MEASURING_MEMORY "${ARG_MEASURING_MEMORY}")
  endif()
endfunction()

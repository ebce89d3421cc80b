# kes_glob_sources(VAR DIR [EXCLUDE regex...]): every .cpp/.h under DIR, re-globbed on each build so that
# adding a file needs no CMake edit.
function(kes_glob_sources var dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${pattern}")
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# kes_add_test(NAME DIR LIBS libs... [DESKTOP] [ENV k=v...] [EXCLUDE regex...]): one GoogleTest executable
# from every source under DIR, each test case registered with CTest. Files named *DesktopTests.cpp need the
# test desktop (scripts/test-desktop.sh): they go only into DESKTOP executables, whose tests carry the
# label "desktop", run one at a time and use the desktop's X display instead of the offscreen platform.
function(kes_add_test name dir)
  cmake_parse_arguments(ARG "DESKTOP" "" "LIBS;ENV;EXCLUDE" ${ARGN})
  kes_glob_sources(srcs ${dir} EXCLUDE ${ARG_EXCLUDE} "/tests/support/" "/tests/fuzz/")
  if(ARG_DESKTOP)
    list(FILTER srcs INCLUDE REGEX "DesktopTests\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "DesktopTests\\.cpp$")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # For tests of committed files such as the examples.
  target_compile_definitions(${name} PRIVATE KES_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_DESKTOP)
    set(platform QT_QPA_PLATFORM=xcb)
    set(labels LABELS desktop RUN_SERIAL TRUE)
  else()
    set(platform QT_QPA_PLATFORM=offscreen)
    set(labels)
  endif()
  set(env ${platform}
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
          "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
          ${ARG_ENV})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${labels})
  # gtest_discover_tests flattens a list-valued property into property names of their own (CMake 3.25),
  # which left every test without its sanitizer options; the environment is set instead by a file that
  # CTest includes after the discovered tests exist.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${env_file}
       "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# A folder of the tree that the build needs: without its CMakeLists.txt the
# configuration stops instead of leaving the folder out.
function(tamsel_require_folder folder)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt is missing")
  endif()
endfunction()

# One static library per source folder, built from every .cpp in it except
# the programs' entry points (*_main.cpp).
function(tamsel_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(NOT sources)
    message(FATAL_ERROR "${name}: no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# A program from one entry-point file: tamsel_program(zel_relay zel_relay_main.cpp LIBS tamsel_intake)
# On Windows each program file carries the icon and the version information.
function(tamsel_program name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(WIN32)
    set(TAMSEL_RC_PROGRAM ${name})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/tamsel.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
  endif()
endfunction()

# The build machine's paths as the test programs see them: under Wine the
# build machine's root folder is drive Z:, and a path without a drive would
# name a folder on the drive of the test's working folder.
if(WIN32)
  set(TAMSEL_TEST_ROOT "Z:")
else()
  set(TAMSEL_TEST_ROOT "")
endif()

# One test program per test source file, named <prefix>_<file stem>; the
# prefix is the folder's name unless PREFIX names another.
function(tamsel_test source)
  cmake_parse_arguments(ARG "" "PREFIX" "LIBS" ${ARGN})
  get_filename_component(stem ${source} NAME_WE)
  set(target ${ARG_PREFIX}_${stem})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} test_support GTest::gmock GTest::gtest_main)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 300
    ENVIRONMENT "TAMSEL_SOURCE_DIR=${TAMSEL_TEST_ROOT}${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
endfunction()

# Every *_test.cpp of the calling folder. A library of this project that is
# not built stops the configuration, so no folder of tests is left out unseen.
# A test that uses one of the program's fixed ports takes a lock named after it:
#   set_tests_properties(intake_relay_server_test PROPERTIES RESOURCE_LOCK port6002)
# The programs are named <folder>_<file stem>; a subfolder whose tests keep
# the name of the folder above it says so: tamsel_test_folder(PREFIX output LIBS ...)
function(tamsel_test_folder)
  cmake_parse_arguments(ARG "" "PREFIX" "LIBS" ${ARGN})
  foreach(lib ${ARG_LIBS})
    if(lib MATCHES "^(tamsel_|test_)" AND NOT TARGET ${lib})
      message(FATAL_ERROR "The tests in ${CMAKE_CURRENT_SOURCE_DIR} need the library ${lib}, which is not built")
    endif()
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    message(FATAL_ERROR "No *_test.cpp in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  tamsel_left_out_tests(left_out)
  if(ARG_PREFIX)
    set(prefix ${ARG_PREFIX})
  else()
    get_filename_component(prefix ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  endif()
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    if(NOT "${prefix}_${stem}" IN_LIST left_out)
      tamsel_test(${test} PREFIX ${prefix} LIBS ${ARG_LIBS})
    endif()
  endforeach()
endfunction()

# The test programs that this platform's build leaves out: on Windows those of
# tests/windows-left-out.txt, which also says why; none elsewhere.
function(tamsel_left_out_tests out)
  set(names "")
  if(WIN32)
    file(STRINGS ${PROJECT_SOURCE_DIR}/tests/windows-left-out.txt lines REGEX "^[A-Za-z0-9_]+:")
    foreach(line ${lines})
      string(REGEX REPLACE ":.*" "" name "${line}")
      list(APPEND names ${name})
    endforeach()
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()


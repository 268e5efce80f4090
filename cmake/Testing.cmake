# Test conventions: every tests/<module>/test_*.cpp is one executable registered with CTest;
# every tests/<module>/test_*.py runs with the distribution's python3 against the built programs.

# Text is drawn and measured with the fonts of the suite's own choosing (see tests/fonts.conf.in),
# whatever else the machine has installed; fontconfig keeps its cache of them in the build tree.
set(TEST_FONTS_CACHE ${CMAKE_BINARY_DIR}/test-fonts/cache)
configure_file(${CMAKE_SOURCE_DIR}/tests/fonts.conf.in ${CMAKE_BINARY_DIR}/test-fonts/fonts.conf @ONLY)
if(NOT EXISTS /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
  message(WARNING "The tests that draw text need the DejaVu fonts: run scripts/setup")
endif()
# Scratch files of the tests and of the programs they run, in a folder that is sure to be writable.
set(TEST_TMPDIR ${CMAKE_BINARY_DIR}/test-tmp)
file(MAKE_DIRECTORY ${TEST_TMPDIR})

set(TEST_ENVIRONMENT
  "NODARA_BIN=${CMAKE_BINARY_DIR}/bin"
  "NODARA_LIB=${CMAKE_BINARY_DIR}/lib"
  "NODARA_SOURCE=${CMAKE_SOURCE_DIR}"
  # Helpers that the Python tests of every module share.
  "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests"
  "NODARA_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots"
  "QT_QPA_PLATFORM=offscreen"
  # Qt keeps file-dialog history in the user's settings; tests keep theirs inside the build tree.
  "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
  "FONTCONFIG_FILE=${CMAKE_BINARY_DIR}/test-fonts/fonts.conf"
  "TMPDIR=${TEST_TMPDIR}"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# add_module_tests(<module> LIBS <targets...>): one test executable per test_*.cpp in the
# calling directory, linked with GoogleTest unless QTEST is given (Qt Test has its own main).
function(add_module_tests module)
  cmake_parse_arguments(ARG "QTEST" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${module}_${name})
    add_executable(${target} ${src})
    # Test programs stay out of bin/, which holds the system's own programs.
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      INSTALL_RPATH "${CMAKE_BINARY_DIR}/lib")
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    if(ARG_QTEST)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      target_link_libraries(${target} PRIVATE ${ARG_LIBS} Qt5::Test)
    else()
      target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    endif()
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${TEST_ENVIRONMENT}" TIMEOUT 600)
  endforeach()
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME ${module}_py_${name} COMMAND ${ORACLE_PYTHON} ${script}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${module}_py_${name} PROPERTIES ENVIRONMENT "${TEST_ENVIRONMENT}" TIMEOUT 600)
  endforeach()
endfunction()

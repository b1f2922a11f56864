# quenvar_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers it with CTest. Each test program
# runs in a fresh working directory of its own, because the program under test
# writes its graph and exchange files into the current directory.
function(quenvar_add_test name)
  cmake_parse_arguments(QT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUENVAR_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QUENVAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUENVAR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(workdir ${CMAKE_CURRENT_BINARY_DIR}/work/${name})
  add_test(NAME ${name}.clean
           COMMAND ${CMAKE_COMMAND} -E rm -rf ${workdir})
  add_test(NAME ${name}.mkdir
           COMMAND ${CMAKE_COMMAND} -E make_directory ${workdir})
  set_tests_properties(${name}.clean PROPERTIES FIXTURES_SETUP ${name}.dir)
  set_tests_properties(${name}.mkdir PROPERTIES FIXTURES_SETUP ${name}.dir
                       DEPENDS ${name}.clean)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${workdir})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}.dir)
endfunction()

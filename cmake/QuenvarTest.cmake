# quenvar_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers it with CTest. The programs'
# shared entry (tests/TestMain.cpp) runs each test in a fresh unique
# temporary folder, because the code under test writes its graph and exchange
# files into the current directory.
function(quenvar_add_test name)
  cmake_parse_arguments(QT "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET quenvar_test_main)
    add_library(quenvar_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
    target_link_libraries(quenvar_test_main PUBLIC GTest::gtest)
  endif()
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_LIBS} quenvar_test_main GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    QUENVAR_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QUENVAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUENVAR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
endfunction()

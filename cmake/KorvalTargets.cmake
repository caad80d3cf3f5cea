# One static library per source folder: every .cpp below the folder except tests
# (*_test.cpp), the program's entry (app/main.cpp) and helper tools (tools/).
function(korval_library name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER _srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER _srcs EXCLUDE REGEX "/tools/")
  list(FILTER _srcs EXCLUDE REGEX "/app/main\\.cpp$")
  if(NOT _srcs)
    # A folder whose subsystem has no sources yet still gives a (empty) library.
    set(_empty ${PROJECT_BINARY_DIR}/empty/${name}.cpp)
    file(WRITE ${_empty} "")
    set(_srcs ${_empty})
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN} Threads::Threads)
endfunction()

# One GoogleTest executable per folder, from every *_test.cpp below it, linked with the
# folder's own library (when there is one) and the libraries given after the folder.
function(korval_tests_for name dir)
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name}_tests ${_tests})
  if(TARGET ${name})
    target_link_libraries(${name}_tests PRIVATE ${name})
  endif()
  target_link_libraries(${name}_tests PRIVATE ${ARGN} vex_testing GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name}_tests PRIVATE
    KORVAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KORVAL_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KORVAL_PROGRAM="$<TARGET_FILE:KorvalUtil>")
  add_dependencies(${name}_tests KorvalUtil)
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# otogi_add_tests(DIR LIBS...): one GoogleTest executable per DIR/*_test.cpp, each
# registered with CTest case by case.
function(otogi_add_tests dir)
  if(NOT BUILD_TESTING)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    # SDL_image and SDL_mixer themselves too: tests make and read pictures and look at the
    # mixer directly, where the program opens them on first use.
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock
      PkgConfig::SDL2 PkgConfig::FONTCONFIG)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/engine/tests/support
      ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE
      OTOGI_RESOURCE_DIR="${OTOGI_RESOURCE_DIR}"
      OTOGI_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data")
    # Tests read pictures, sounds and strings from the built resource tree.
    add_dependencies(${name} otogi_assets)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endforeach()
endfunction()

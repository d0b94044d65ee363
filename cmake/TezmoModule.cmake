# tezmo_library(NAME [LINKS ...] [EXCLUDE subfolder ...])
# A static library made of every source in the calling folder and its
# subfolders (but the excluded ones), exporting the folder and every subfolder
# holding headers as include directories, so units are included by name.
function(tezmo_library name)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
    list(FILTER headers EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(NOT sources)
    return()  # a module folder with no code yet makes no library
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  set(dirs "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(h ${headers})
    get_filename_component(d "${h}" DIRECTORY)
    list(APPEND dirs "${d}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  target_include_directories(${name} PUBLIC ${dirs})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# tezmo_test_suite(MODULE [LINKS ...])
# One test program per folder of tests/, made of every source in it, linked
# with GoogleTest and the module's library; each test becomes a CTest test.
function(tezmo_test_suite module)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${module}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(test_${module} ${sources})
  target_link_libraries(test_${module} PRIVATE tezmo_test_support
                        ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(test_${module}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "TZ=America/Sao_Paulo"
    DISCOVERY_TIMEOUT 60)
endfunction()

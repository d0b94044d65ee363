# tezmo_library(NAME [FOLDER dir] [LINKS ...] [EXCLUDE subfolder ...])
# A static library made of every source in the folder (the calling one unless
# FOLDER names another) and its subfolders, but the excluded ones. Every
# library exports src/ alone as its include root, so a unit is included by its
# path from there ("foundation/dados/uDadosQuery.h") and the include says
# where it lives. LINKS are the libraries it builds on: PUBLIC, so the linker
# checks that each floor uses only what it declares.
function(tezmo_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "LINKS;EXCLUDE" ${ARGN})
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_FOLDER)
    set(folder "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${folder}/*.h")
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${folder}/${sub}/")
    list(FILTER headers EXCLUDE REGEX "^${folder}/${sub}/")
  endforeach()
  if(NOT sources)
    return()  # a module folder with no code yet makes no library
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  tezmo_cabecalhos_sozinhos(${name} ${name} ${headers})
endfunction()

# tezmo_cabecalhos_sozinhos(NAME USES header ...)
# Compiles each header alone in a source of its own (object library
# NAME_cabecalhos), with the include folders and definitions of the library
# USES, so every header includes what it uses. Part of the normal build: a
# header that does not stand alone breaks it.
function(tezmo_cabecalhos_sozinhos name usa)
  set(gerados "")
  foreach(h ${ARGN})
    file(RELATIVE_PATH caminho "${CMAKE_SOURCE_DIR}/src" "${h}")
    string(MAKE_C_IDENTIFIER "${caminho}" nome)
    set(fonte "${CMAKE_CURRENT_BINARY_DIR}/${name}_cabecalhos/${nome}.cpp")
    file(CONFIGURE OUTPUT "${fonte}" CONTENT "#include \"${caminho}\"\n")
    list(APPEND gerados "${fonte}")
  endforeach()
  if(gerados)
    add_library(${name}_cabecalhos OBJECT ${gerados})
    target_link_libraries(${name}_cabecalhos PRIVATE ${usa})
  endif()
endfunction()

# tezmo_test_suite(FOLDER [LINKS ...] [OFFSCREEN])
# One test program per folder of tests/ (test_ plus the folder, "/" as "_"),
# made of every source in it, linked with GoogleTest and the libraries it
# tests; each test becomes a CTest test. OFFSCREEN runs the tests on Qt's
# offscreen platform, for the windowed programs' widgets.
function(tezmo_test_suite folder)
  cmake_parse_arguments(ARG "OFFSCREEN" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" program "test_${folder}")
  # Every test in a program context of its own (tests/support/ContextoTeste.h).
  add_executable(${program} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/ContextoTeste.cpp)
  target_link_libraries(${program} PRIVATE tezmo_test_support
                        ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(qt_platform "")
  if(ARG_OFFSCREEN)
    set(qt_platform ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:offscreen")
  endif()
  gtest_discover_tests(${program}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "TZ=America/Sao_Paulo" ${qt_platform}
    DISCOVERY_TIMEOUT 60)
endfunction()

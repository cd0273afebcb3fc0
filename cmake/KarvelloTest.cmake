# karvello_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [ENV VAR=value ...] [RUN_SERIAL])
# One Qt Test executable registered with CTest, run headless in its build folder.
# Tests find the shipped files through KARVELLO_SOURCE_DIR and write pictures worth
# looking at under KARVELLO_ARTIFACTS.
set(KARVELLO_ARTIFACTS_DIR ${CMAKE_BINARY_DIR}/artifacts)
function(karvello_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    KARVELLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KARVELLO_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KARVELLO_ARTIFACTS="${KARVELLO_ARTIFACTS_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;${T_ENV}")
  if(T_RUN_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

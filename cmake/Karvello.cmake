# The fuzzing tests (label fuzz, tests/fuzz and tests/ftpserver_fuzz). With a seed the search is the
# same in every run: a fixed number of inputs per target, so a result depends on the code alone.
# KARVELLO_FUZZ_SEED=0 searches from a new random seed for KARVELLO_FUZZ_SECONDS instead, for
# exploring by hand; KARVELLO_FUZZ_FLAGS adds libFuzzer flags (e.g. -only_ascii=1 or -dict=<file>).
set(KARVELLO_FUZZ_SEED 1 CACHE STRING "Seed of the suite's fuzz search; 0 for a new random seed each run")
set(KARVELLO_FUZZ_SECONDS 25 CACHE STRING
    "Seconds each fuzz target searches with a random seed; with a fixed seed, twice this bounds a slow machine's run")
set(KARVELLO_FUZZ_FLAGS "" CACHE STRING "More libFuzzer flags for every fuzz target")

# karvello_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [ENV VAR=value ...] [RUN_SERIAL]
#               [PARTS part=regex ...])
# One Qt Test executable registered with CTest, run headless in its build folder. PARTS splits a
# long suite by concern into CTest tests that run beside each other: <name>_<part> runs the test
# functions whose names match its extended regular expression (whole names), and <name> runs every
# function no part names, so that none is left out. Each part has a working and a runtime folder of
# its own.
# Tests find the shipped files through KARVELLO_SOURCE_DIR and write pictures worth
# looking at under KARVELLO_ARTIFACTS.
set(KARVELLO_ARTIFACTS_DIR ${CMAKE_BINARY_DIR}/artifacts)
# The datagram fence is compiled once and its object linked into every suite, benchmark and helper
# that names KARVELLO_DATAGRAM_FENCE among its sources (an object, not a static library: nothing
# calls it by name, the program finds it through a weak symbol, so a library's copy would be left out).
add_library(karv_datagramfence OBJECT ${CMAKE_SOURCE_DIR}/tests/support/datagramfence.cpp)
set_target_properties(karv_datagramfence PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_link_libraries(karv_datagramfence PRIVATE Qt5::Test Qt5::Network)
set(KARVELLO_DATAGRAM_FENCE $<TARGET_OBJECTS:karv_datagramfence>)
# The warning guard, likewise one object linked into every suite: a warning or critical message of
# the program's own that a test did not announce (QTest::ignoreMessage) fails that test. It is a
# Qt Test logger, which needs Qt Test's private headers (qtbase5-private-dev).
list(GET Qt5Test_PRIVATE_INCLUDE_DIRS 0 _qtTestPrivate)
if(NOT EXISTS ${_qtTestPrivate}/QtTest/private/qabstracttestlogger_p.h)
  message(FATAL_ERROR "Qt Test's private headers are missing (${_qtTestPrivate}): install qtbase5-private-dev")
endif()
add_library(karv_warningguard OBJECT ${CMAKE_SOURCE_DIR}/tests/support/warningguard.cpp)
set_target_properties(karv_warningguard PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_link_libraries(karv_warningguard PRIVATE Qt5::Test)
target_include_directories(karv_warningguard PRIVATE ${Qt5Test_PRIVATE_INCLUDE_DIRS} ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(karv_warningguard PRIVATE
  KARVELLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KARVELLO_BINARY_DIR="${CMAKE_BINARY_DIR}")
set(KARVELLO_WARNING_GUARD $<TARGET_OBJECTS:karv_warningguard>)
# The suites' limits (CTest's per test, Qt Test's per function) are hang guards set for an idle
# machine. A machine that is loaded far beyond its cores (other builds beside a stress run) makes
# the picture suites many times slower without any of them hanging: a build for such a machine
# multiplies every limit by this factor.
set(KARVELLO_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor on every suite's time limits (CTest's and Qt Test's)")
function(karvello_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "TIMEOUT;NAMESPACES" "SOURCES;LIBS;ENV;PARTS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${KARVELLO_TEST_TIMEOUT_SCALE}")
  math(EXPR _functionMs "300000 * ${KARVELLO_TEST_TIMEOUT_SCALE}")
  # Every suite carries the datagram fence: a datagram its program would send to the machine's own
  # network fails the test instead of going out; and the warning guard: a warning of the program's
  # own that the test did not announce fails the test.
  add_executable(${name} ${T_SOURCES} ${KARVELLO_DATAGRAM_FENCE} ${KARVELLO_WARNING_GUARD})
  target_link_libraries(${name} PRIVATE Qt5::Test Qt5::Network ${T_LIBS})
  # The suites' shared helpers (tests/support/*.h) are found by every suite.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # A suite's own code only drives the code under test, which keeps the build's optimisation in its
  # libraries: compiled without optimisation, the suites build faster (the largest in a third of the
  # time) and debug plainly.
  target_compile_options(${name} PRIVATE -O0)
  target_compile_definitions(${name} PRIVATE
    KARVELLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KARVELLO_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KARVELLO_ARTIFACTS="${KARVELLO_ARTIFACTS_DIR}")
  set(_launch "")
  if(T_NAMESPACES)
    # NAMESPACES net|mount: the suite makes namespaces of that kind; a user other than root runs it
    # in a user namespace of its own, where it may.
    set(_launch ${CMAKE_SOURCE_DIR}/tests/support/userns-run.sh --${T_NAMESPACES})
  endif()
  set(_tests "")
  set(_named "")
  foreach(_part ${T_PARTS})
    string(FIND "${_part}" "=" _at)
    string(SUBSTRING "${_part}" 0 ${_at} _pname)
    math(EXPR _at "${_at} + 1")
    string(SUBSTRING "${_part}" ${_at} -1 _re)
    set(_wd ${CMAKE_CURRENT_BINARY_DIR}/parts/${name}_${_pname})
    file(MAKE_DIRECTORY ${_wd})
    add_test(NAME ${name}_${_pname}
             COMMAND ${_launch} ${CMAKE_SOURCE_DIR}/tests/support/run-part.sh $<TARGET_FILE:${name}> --only "${_re}"
             WORKING_DIRECTORY ${_wd})
    list(APPEND _tests ${name}_${_pname})
    if(_named)
      set(_named "${_named}|${_re}")
    else()
      set(_named "${_re}")
    endif()
  endforeach()
  if(T_PARTS)
    add_test(NAME ${name}
             COMMAND ${_launch} ${CMAKE_SOURCE_DIR}/tests/support/run-part.sh $<TARGET_FILE:${name}> --except "${_named}")
  else()
    add_test(NAME ${name} COMMAND ${_launch} $<TARGET_FILE:${name}>)
  endif()
  list(APPEND _tests ${name})
  foreach(_test ${_tests})
    # Each suite (each part) has a runtime folder of its own: an editor a suite starts never holds
    # the single-instance lock of the operator's editor (nor of another suite running beside it).
    set(_runtime ${CMAKE_BINARY_DIR}/tests/runtime/${_test})
    # The program a suite starts without naming its working folder (KARVELLO_HOME) works in one of
    # the suite's own, never in the home of whoever runs the tests.
    set(_data ${CMAKE_BINARY_DIR}/tests/data/${_test})
    file(MAKE_DIRECTORY ${_runtime})
    file(CHMOD ${_runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_tests_properties(${_test} PROPERTIES
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;XDG_RUNTIME_DIR=${_runtime};XDG_DATA_HOME=${_data};QTEST_FUNCTION_TIMEOUT=${_functionMs};${T_ENV}")
    if(T_RUN_SERIAL)
      set_tests_properties(${_test} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()

# karvello_library(<name> [LIBS ...]): a static library of every source, header, form and resource file
# of the calling folder (new files need no edit here), exporting the folder as its include path.
function(karvello_library name)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT _src)
    message(STATUS "${name}: no sources yet")
    return()
  endif()
  add_library(${name} STATIC ${_src})
  # moc's step only reruns for the headers it saw last time: when the folder's file list changes
  # (a rebuild after new files arrived), drop its stamp so new classes get their meta-objects.
  string(REPLACE ";" "\n" _listed "${_src}")
  set(_listfile ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(_before "")
  if(EXISTS ${_listfile})
    file(READ ${_listfile} _before)
  endif()
  if(NOT _before STREQUAL _listed)
    file(WRITE ${_listfile} "${_listed}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  # The program's messages carry their source place (file, line, function) in every build type:
  # the suites tell the program's own warnings from Qt's by it (tests/support/warningguard.cpp).
  # The terminal still shows only the text.
  target_compile_definitions(${name} PRIVATE QT_MESSAGELOGCONTEXT)
endfunction()

# karvello_folder_tests([LIBS ...] [EXCLUDE file ...] [TIMEOUT s]): one test per tst_*.cpp of the calling
# folder, each linked to LIBS. Suites that need more (extra sources, RUN_SERIAL) go in EXCLUDE and get their
# own karvello_test() call.
function(karvello_folder_tests)
  cmake_parse_arguments(G "" "TIMEOUT" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(t ${_tests})
    get_filename_component(_file ${t} NAME)
    if(_file IN_LIST G_EXCLUDE)
      continue()
    endif()
    get_filename_component(n ${t} NAME_WE)
    if(G_TIMEOUT)
      karvello_test(${n} SOURCES ${t} LIBS ${G_LIBS} TIMEOUT ${G_TIMEOUT})
    else()
      karvello_test(${n} SOURCES ${t} LIBS ${G_LIBS})
    endif()
  endforeach()
endfunction()

# Warning and sanitizer settings for our own targets only (third-party headers stay system includes).

set(QUARN_SANITIZE "" CACHE STRING "Sanitizers for every target: empty, 'address,undefined' or 'thread'")

# The byte scans use SSE2 where the compiler has it; this builds the plain loops that machines without
# it run (ARM among them), so a test tree can check that path too.
option(QUARN_PORTABLE_SCANS "Build the byte scans without SSE2" OFF)
if(QUARN_PORTABLE_SCANS)
  add_compile_definitions(QUARN_PORTABLE_SCANS)
endif()

if(QUARN_SANITIZE MATCHES "thread")
  # Asio's handler fences are std::atomic_thread_fence, which ThreadSanitizer cannot model (g++ refuses it
  # under -Werror); its scheduler's own locks already order every completion.
  add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
endif()

if(QUARN_SANITIZE)
  # -O1 and line tables only: the instrumented trees compile in half the time of -O2 -g, and the
  # sanitizers' reports keep their file and line.
  add_compile_options(-O1 -g1 -fsanitize=${QUARN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUARN_SANITIZE})
endif()

function(quarn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # g++ 12's flow analysis reports variants and expecteds as maybe-uninitialized once sanitizer
  # instrumentation is added; the plain build keeps the warning.
  if(QUARN_SANITIZE)
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  # g++ 12 at -O3 takes std::string's own inlined copies (operator+ with a text first, insert at 0) for
  # overlapping memcpy calls in char_traits.h, a false positive of that release; it strikes wherever
  # such a concatenation is inlined, so the Release build of g++ 12 goes without that one warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
endfunction()

# quarn_library(NAME SOURCES ... [LINKS ...]): one static library per subsystem folder.
# src/CMakeLists.txt adds the rooms lowest first, so a library of ours that is not defined yet belongs to a
# room above (or to a later library of the same folder): naming it in LINKS is refused.
function(quarn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  foreach(link IN LISTS ARG_LINKS)
    if(link MATCHES "^quarn_" AND NOT TARGET ${link})
      message(FATAL_ERROR "${name} links ${link}, which is not a library of a room below it")
    endif()
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  quarn_warnings(${name})
endfunction()

# quarn_test(NAME SOURCES ... [LINKS ...] [LABELS ...] [RESOURCE_LOCK ...]): one GoogleTest binary, each test
# its own process; tests that share a fixed resource (a port) name it so ctest runs them one at a time.
# Label gui: each test process starts an X server and window manager of its own (support/gui_test_main.cpp),
# so those tests run side by side; a window with its web processes keeps about two cores busy, and a
# loaded machine may take minutes over a real app's walk, its every wait bounded on its own.
function(quarn_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;LABELS;RESOURCE_LOCK" ${ARGN})
  set(sources ${ARG_SOURCES})
  set(props TIMEOUT 120)
  if("gui" IN_LIST ARG_LABELS)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp)
    set(props TIMEOUT 300 PROCESSORS 2)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} quarn_test_support GTest::gmock)
  quarn_warnings(${name})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# The Windows build, cross-compiled with cmake/mingw-w64-x86_64.cmake: the layers whose
# Windows backends exist so far, and their tests, which ctest runs under Wine.
if(DDNS_SANITIZE)
  message(FATAL_ERROR "mingw-w64 has no AddressSanitizer or UndefinedBehaviorSanitizer")
endif()

# Windows 10 and later; no min/max macros from <windows.h>.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

file(GLOB DDNS_WINDOWS_BASE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/base/*.cpp)
add_library(ddns_base STATIC ${DDNS_WINDOWS_BASE_SOURCES})
target_include_directories(ddns_base PUBLIC src)
target_compile_definitions(ddns_base PUBLIC DDNS_VERSION="${PROJECT_VERSION}")

# The portable engines of the platform layer, and the Windows backends written so far.
add_library(ddns_platform STATIC
  src/platform/http_url.cpp
  src/platform/json_parser.cpp
  src/platform/json_value.cpp
  src/platform/json_writer.cpp
  src/platform/message_sink.cpp
  src/platform/random.cpp
  src/platform/regex_engine.cpp
  src/platform/timer.cpp
  src/platform/transfer_abort.cpp
  src/platform/url_reference.cpp
  src/platform/utf8.cpp
  src/platform/win32/codepage.cpp
  src/platform/win32/environment.cpp)
target_link_libraries(ddns_platform PUBLIC ddns_base)

# The window toolkit with its own loop (the window program's) over USER32 and COMCTL32.
add_library(ddns_toolkit OBJECT
  src/platform/win32/event_loop_win32.cpp
  src/platform/win32/events_win32.cpp
  src/platform/win32/gui_shared.cpp
  src/platform/win32/parent_console.cpp
  src/platform/win32/toolkit_win32.cpp
  src/platform/win32/tray_win32.cpp
  src/platform/win32/window_state_win32.cpp)
target_link_libraries(ddns_toolkit PUBLIC ddns_platform comctl32 gdi32 shell32 user32)

file(GLOB DDNS_WINDOWS_CRYPTO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/crypto/*.cpp)
add_library(ddns_crypto STATIC ${DDNS_WINDOWS_CRYPTO_SOURCES})
target_link_libraries(ddns_crypto PUBLIC ddns_platform)
add_library(ddns_script STATIC src/script/json_document.cpp src/script/regex_object.cpp)
target_link_libraries(ddns_script PUBLIC ddns_platform)

# The window program, once the layers below it build for Windows: a GUI-subsystem program
# with the icon, the version information and the manifest (common controls 6, per-monitor
# DPI awareness) as resources.
if(TARGET ddns_app)
  file(GLOB DDNS_WINDOWS_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/ui/*.cpp)
  list(FILTER DDNS_WINDOWS_UI_SOURCES EXCLUDE REGEX "_main\\.cpp$")
  add_library(ddns_ui STATIC ${DDNS_WINDOWS_UI_SOURCES})
  target_link_libraries(ddns_ui PUBLIC ddns_app)

  set(DDNS_RC_ICON ${CMAKE_SOURCE_DIR}/packaging/windows/ddns.ico)
  set(DDNS_RC_NAME ddns)
  set(DDNS_RC_DESCRIPTION "动态域名")
  set(DDNS_RC_EXTRA "1 24 \"${CMAKE_SOURCE_DIR}/packaging/windows/ddns.exe.manifest\"")
  configure_file(packaging/windows/program.rc.in ${CMAKE_BINARY_DIR}/generated/ddns.rc @ONLY)
  add_executable(ddns WIN32 src/ui/ddns_main.cpp ${CMAKE_BINARY_DIR}/generated/ddns.rc)
  target_link_libraries(ddns PRIVATE ddns_ui ddns_toolkit)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/generated/ddns.rc APPEND PROPERTY OBJECT_DEPENDS
               ${CMAKE_SOURCE_DIR}/packaging/windows/ddns.exe.manifest ${DDNS_RC_ICON})
endif()

if(NOT DDNS_TESTS)
  return()
endif()
enable_testing()

# GoogleTest built for Windows from its sources, without this project's warning flags.
set(DDNS_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source folder")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
get_directory_property(ddns_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${DDNS_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${ddns_compile_options}")

# The test support that needs no toolkit, OpenSSL or cpp-httplib.
add_library(ddns_test_support STATIC
  tests/support/form_codec.cpp
  tests/support/json_writer.cpp
  tests/support/temp_dir.cpp
  tests/support/win32/test_main.cpp)
target_include_directories(ddns_test_support PUBLIC tests)
target_link_libraries(ddns_test_support PUBLIC ddns_base GTest::gtest GTest::gmock)

# One program per test folder, with the tests whose layers build for Windows so far.
set(DDNS_WINDOWS_TESTS base crypto platform script)
file(GLOB DDNS_WINDOWS_TESTS_base CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/base/*_test.cpp)
file(GLOB DDNS_WINDOWS_TESTS_crypto CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/crypto/*_test.cpp)
file(GLOB DDNS_WINDOWS_TESTS_platform CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/platform/win32/*_test.cpp)
list(APPEND DDNS_WINDOWS_TESTS_platform
  tests/platform/codepage_test.cpp
  tests/platform/http_url_test.cpp
  tests/platform/random_test.cpp
  tests/platform/url_reference_test.cpp)
list(APPEND DDNS_WINDOWS_TESTS_platform tests/platform/json_engine_test.cpp
  tests/platform/events_test.cpp tests/platform/toolkit_test.cpp tests/platform/tray_icon_test.cpp)
set(DDNS_WINDOWS_TESTS_script
  tests/script/json_document_test.cpp
  tests/script/regex_object_test.cpp)

foreach(name ${DDNS_WINDOWS_TESTS})
  add_executable(test_${name} ${DDNS_WINDOWS_TESTS_${name}})
  target_link_libraries(test_${name} PRIVATE ddns_test_support ddns_crypto ddns_script ddns_toolkit)
  # The program runs under the toolchain's emulator (cmake/run-under-wine).
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT_MODIFICATION "DDNS_TEST_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
endforeach()

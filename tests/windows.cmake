# The Windows suite: the test programs that build for Windows, run under Wine through
# ctest (cmake/run-under-wine is the toolchain's emulator). Tests that need a POSIX
# system (fork, signals, ELF), Qt, OpenSSL or cpp-httplib stay in the Linux suite; the
# daemon itself is run against the Linux suite's servers by tests/app/headless_test.cpp.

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
  tests/support/win32/scripted_server.cpp
  tests/support/win32/test_main.cpp)
target_include_directories(ddns_test_support PUBLIC tests)
target_link_libraries(ddns_test_support PUBLIC ddns_app GTest::gtest GTest::gmock ws2_32)

# One program per test folder: the portable tests, and the Windows backends' own.
file(GLOB DDNS_WINDOWS_TESTS_base CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/base/*_test.cpp)
file(GLOB DDNS_WINDOWS_TESTS_crypto CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/crypto/*_test.cpp)
file(GLOB DDNS_WINDOWS_TESTS_platform CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/platform/win32/*_test.cpp)
list(APPEND DDNS_WINDOWS_TESTS_platform
  tests/platform/codepage_test.cpp
  tests/platform/cookie_store_test.cpp
  tests/platform/http_url_test.cpp
  tests/platform/json_engine_test.cpp
  tests/platform/random_test.cpp
  tests/platform/url_reference_test.cpp)
set(DDNS_WINDOWS_TESTS_script
  tests/script/json_document_test.cpp
  tests/script/regex_object_test.cpp)

foreach(name base crypto platform script)
  add_executable(test_${name} ${DDNS_WINDOWS_TESTS_${name}})
  target_link_libraries(test_${name} PRIVATE ddns_test_support ddns_loop_windowless)
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT_MODIFICATION "DDNS_TEST_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
endforeach()

# The window toolkit's tests, on the toolkit's own loop; scripts/test-windows gives them
# a display (Xvfb).
add_executable(test_toolkit
  tests/platform/events_test.cpp
  tests/platform/toolkit_test.cpp
  tests/platform/tray_icon_test.cpp
  tests/platform/win32/toolkit/toolkit_win32_test.cpp)
target_link_libraries(test_toolkit PRIVATE ddns_test_support ddns_toolkit)
add_test(NAME toolkit COMMAND test_toolkit)

# The window program's tests that need none of the Linux suite's servers (the fake DNS
# API and the loopback pages run on cpp-httplib and OpenSSL, which have no Windows build
# here), on the toolkit's loop and display.
add_executable(test_ui
  tests/support/app_fixture.cpp
  tests/ui/api_key_window_test.cpp
  tests/ui/ip_line_window_test.cpp
  tests/ui/main_window_test.cpp
  tests/ui/text_fits_test.cpp)
target_link_libraries(test_ui PRIVATE ddns_test_support ddns_ui ddns_toolkit)
add_test(NAME ui COMMAND test_ui)

# ddnsd.exe installed into the test prefix's service manager and run by it.
add_executable(test_service tests/win32/service_test.cpp)
target_link_libraries(test_service PRIVATE ddns_test_support ddns_loop_windowless advapi32 shell32
  ole32)
add_dependencies(test_service ddnsd)
add_test(NAME service COMMAND test_service)
set_tests_properties(service PROPERTIES
  ENVIRONMENT_MODIFICATION "DDNS_TEST_BINARY_DIR=set:${CMAKE_BINARY_DIR}")

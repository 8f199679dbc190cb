# The Windows suite: the test programs that build for Windows, run under Wine through
# ctest (cmake/run-under-wine is the toolchain's emulator). The fake DNS API and the
# loopback pages serve plain HTTP over Winsock here (tests/support/win32/), and the fake
# checks signatures with BCrypt. Tests that need a POSIX system (fork, signals, ELF, /proc),
# Qt or a TLS server stay in the Linux suite, a single case of a shared file by a skip that
# says why (support/build_limits.h); the daemon itself is run against the Linux suite's
# servers by tests/app/headless_test.cpp.

# GoogleTest built for Windows from its sources, without this project's warning flags.
set(DDNS_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source folder")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
get_directory_property(ddns_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${DDNS_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${ddns_compile_options}")

# The test support: the portable files, and the Windows side of the servers' sockets and
# listener, the signature and the environment. win32/include/ holds the part of
# cpp-httplib's interface that the loopback tests name.
add_library(ddns_test_support STATIC
  tests/support/demo_ip_page.cpp
  tests/support/fake_dns_api.cpp
  tests/support/fake_dns_service.cpp
  tests/support/form_codec.cpp
  tests/support/json_writer.cpp
  tests/support/loopback_server_common.cpp
  tests/support/rpc_signature.cpp
  tests/support/scripted_server.cpp
  tests/support/temp_dir.cpp
  tests/support/win32/build_limits.cpp
  tests/support/win32/env_vars.cpp
  tests/support/win32/fake_dns_wire_winsock.cpp
  tests/support/win32/http_listener.cpp
  tests/support/win32/httplib_routes.cpp
  tests/support/win32/loopback_server.cpp
  tests/support/win32/loopback_socket.cpp
  tests/support/win32/rpc_signature_bcrypt.cpp
  tests/support/win32/test_ca.cpp
  tests/support/win32/test_main.cpp)
target_include_directories(ddns_test_support PUBLIC tests tests/support/win32/include)
target_link_libraries(ddns_test_support PUBLIC ddns_app GTest::gtest GTest::gmock ws2_32 bcrypt
  crypt32)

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

# The window program's tests, on the toolkit's loop and display, against the fake DNS API
# and pages on loopback. program_start_test runs the built program as a POSIX child.
add_executable(test_ui
  tests/support/app_fixture.cpp
  tests/ui/api_key_window_test.cpp
  tests/ui/busy_input_test.cpp
  tests/ui/domain_record_window_test.cpp
  tests/ui/first_start_flow_test.cpp
  tests/ui/ip_line_window_test.cpp
  tests/ui/main_window_test.cpp
  tests/ui/text_fits_test.cpp
  tests/ui/tray_test.cpp)
target_link_libraries(test_ui PRIVATE ddns_test_support ddns_ui ddns_toolkit)
add_test(NAME ui COMMAND test_ui)

# The update cycle, the IP probe and the rest of app/ on the toolkit's loop (the cycle's
# tests drive the main window). Linux only: the daemon's checks in child processes
# (check_in_child, daemon_checks, headless: fork, signals, /proc, ELF; Windows runs each
# check in the daemon itself), where the settings file goes (settings_file_place: fork,
# users, POSIX modes) and a dual-stack line (ip_probe_dual_stack: a mount namespace).
add_executable(test_app
  tests/support/app_fixture.cpp
  tests/app/activity_log_test.cpp
  tests/app/check_report_test.cpp
  tests/app/command_line_test.cpp
  tests/app/ip_probe_test.cpp
  tests/app/update_cycle_test.cpp)
target_link_libraries(test_app PRIVATE ddns_test_support ddns_ui ddns_toolkit)
add_test(NAME app COMMAND test_app)

# Signing, the API actions and the listings against the fake DNS API.
file(GLOB DDNS_WINDOWS_TESTS_dnsapi CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/dnsapi/*_test.cpp)
add_executable(test_dnsapi ${DDNS_WINDOWS_TESTS_dnsapi})
target_link_libraries(test_dnsapi PRIVATE ddns_test_support ddns_loop_windowless)
add_test(NAME dnsapi COMMAND test_dnsapi)

# The HTTP clients against plain-HTTP pages and scripted servers on loopback, on the
# toolkit's loop (a transfer keeps the windows running). Linux only: the certificate
# folder and file (certificate_sources), the name lookup in a private mount namespace
# (name_lookup), the HTTPS failures of LoopbackServer itself (loopback_server).
add_executable(test_http
  tests/http/hostile_server_test.cpp
  tests/http/http_text_test.cpp
  tests/http/set_cookie_walk_test.cpp
  tests/http/sloppy_urls_test.cpp
  tests/http/web_request_test.cpp
  tests/http/win_http_client_jar_test.cpp
  tests/http/win_http_client_options_test.cpp
  tests/http/win_http_client_test.cpp)
target_link_libraries(test_http PRIVATE ddns_test_support ddns_toolkit)
add_test(NAME http COMMAND test_http)

# The fake's own signature and listener, and the demo's IP line. fake_dns_api_test signs
# with OpenSSL and talks to the fake with cpp-httplib's client: Linux only.
add_executable(test_fakeapi
  tests/fakeapi/demo_ip_page_test.cpp
  tests/fakeapi/fake_dns_signing_test.cpp
  tests/fakeapi/fake_dns_wire_test.cpp)
target_link_libraries(test_fakeapi PRIVATE ddns_test_support ddns_loop_windowless)
add_test(NAME fakeapi COMMAND test_fakeapi)

foreach(name app dnsapi fakeapi http ui)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT_MODIFICATION "DDNS_TEST_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
endforeach()

# ddnsd.exe installed into the test prefix's service manager and run by it.
add_executable(test_service tests/win32/service_test.cpp)
target_link_libraries(test_service PRIVATE ddns_test_support ddns_loop_windowless advapi32 shell32
  ole32)
add_dependencies(test_service ddnsd)
add_test(NAME service COMMAND test_service)
set_tests_properties(service PROPERTIES
  ENVIRONMENT_MODIFICATION "DDNS_TEST_BINARY_DIR=set:${CMAKE_BINARY_DIR}")

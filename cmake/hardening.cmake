# The hardening Debian builds its packages with: stack protection, checked string and
# memory calls of the C library, position-independent executables, and relocations made
# read-only once resolved, all of them at start.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                    -Werror=format-security)
# The checked calls need optimisation and would bypass the sanitizers' own checks.
if(NOT DDNS_SANITIZE)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
if(NOT WIN32)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

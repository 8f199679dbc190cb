# Installation like a Linux program's, and the Debian package built from it by CPack.
include(GNUInstallDirs)

install(TARGETS ddns ddnsd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' version strings, as
# Debian's own strip step does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ddns ddnsd)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
")
install(FILES packaging/ddns.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/ddns.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/ddns.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
# The unit names the daemon where this install puts it (the package's /usr/bin, or
# /usr/local/bin for a plain `cmake --install`), which is known only at install time.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/packaging/ddnsd.service\" unit)
  string(REPLACE \"/usr/bin/ddnsd\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ddnsd\"
         unit \"\${unit}\")
  string(REPLACE \"/usr/share/doc/ddns\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\"
         unit \"\${unit}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/unit/ddnsd.service\" \"\${unit}\")
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/unit/ddnsd.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
")
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages and the Debian changelog, compressed as Debian wants them: gzip -9n,
# no file name or time stamp inside.
find_program(DDNS_GZIP gzip REQUIRED)
set(DDNS_GZIPPED "")
foreach(source packaging/man/ddns.1 packaging/man/ddnsd.8 packaging/deb/changelog)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${copy}
    COMMAND ${DDNS_GZIP} -9nf ${copy}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND DDNS_GZIPPED ${copy}.gz)
endforeach()
add_custom_target(ddns_gzipped_docs ALL DEPENDS ${DDNS_GZIPPED})
install(FILES ${CMAKE_BINARY_DIR}/packaging/ddns.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/ddnsd.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz packaging/deb/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/deb/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ddns)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ddns)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ddns developers <ddns@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dynamic DNS client for Alibaba Cloud DNS")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "ddns keeps one existing A record of a domain hosted on Alibaba Cloud DNS
pointed at this machine's public IPv4 address. Every 60 seconds it asks a web
page that shows the caller's address and, when the address changed, updates
the record through the DNS API, signed with the account's AccessKey.

The package holds the desktop program ddns, with a Chinese user interface,
and the daemon ddnsd with its systemd unit, which makes the same checks
without a window.")
# The programs without their symbols (a package of its own would hold those).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time, so dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
include(CPack)

# Installation and the Debian package: `cmake --install` lays out <prefix>/bin/veska beside
# <prefix>/share/veska-it (the app finds its assets there, relative to itself), and CPack turns
# the same rules into veska-it_<version>_<arch>.deb (scripts/package).
#
# The folders are fixed (bin, share): the binary looks for ../share/veska-it from its own place.

set(VESKA_RELEASE_DATE "2026-12-31" CACHE STRING "Date of this release (YYYY-MM-DD)")
set(VESKA_PACKAGE_MAINTAINER "VESKA-it developers <veska-it@example.org>" CACHE STRING
    "Maintainer named in the Debian package")
# The changelog's date, in the form Debian wants, from the release date.
execute_process(COMMAND date -u -R -d "${VESKA_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE VESKA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _veska_date_rc)
if(NOT _veska_date_rc EQUAL 0)
  message(FATAL_ERROR "VESKA_RELEASE_DATE '${VESKA_RELEASE_DATE}' is not a date")
endif()

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_gen ${PROJECT_BINARY_DIR}/packaging)
set(_veska_metainfo_id it.veska.veskait)

# ---- Qt for Android: the APK (CMake preset "android") ------------------------------------------
# The APK carries the manifest (permissions, landscape) and the assets under assets/veska-it,
# where the app reads them as assets:/veska-it. No install rules or Debian package there.
if(ANDROID)
  set(_android ${PROJECT_BINARY_DIR}/android-package)
  configure_file(${_pkg}/android/AndroidManifest.xml ${_android}/AndroidManifest.xml COPYONLY)
  add_custom_target(veska_android_assets
                    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/assets ${_android}/assets/veska-it
                    VERBATIM)
  add_dependencies(veska veska_android_assets)
  set_target_properties(veska PROPERTIES
                        QT_ANDROID_PACKAGE_SOURCE_DIR ${_android}
                        QT_ANDROID_VERSION_CODE ${VESKA_BUNDLE_VERSION}
                        QT_ANDROID_VERSION_NAME ${PROJECT_VERSION}
                        QT_ANDROID_MIN_SDK_VERSION 26
                        QT_ANDROID_TARGET_SDK_VERSION 34)
  return()
endif()

install(TARGETS veska RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION share/veska-it
        PATTERN "README.md" EXCLUDE)
install(FILES ${_pkg}/veska-it.desktop DESTINATION share/applications)
install(FILES ${_pkg}/icons/veska-it.svg DESTINATION share/icons/hicolor/scalable/apps)
configure_file(${_pkg}/veska-it.metainfo.xml.in ${_gen}/${_veska_metainfo_id}.metainfo.xml @ONLY)
install(FILES ${_gen}/${_veska_metainfo_id}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_pkg}/copyright DESTINATION share/doc/veska-it)

# Made at build time, from the program itself: the PNG icons from the SVG, the manual page from
# `veska --help`. Both run what was just built, so not in a cross build (an Android APK has its own
# icons and no manual page); a sanitizer build's leak report at exit is no failure of theirs.
if(NOT CMAKE_CROSSCOMPILING)
  find_program(VESKA_GZIP gzip REQUIRED)
  add_executable(veska_render_icon ${_pkg}/render_icon.cpp)
  target_link_libraries(veska_render_icon PRIVATE Qt6::Gui Qt6::Svg)

  set(_veska_generated "")
  foreach(_size 16 22 24 32 48 64 128 256 512)
    set(_png ${_gen}/icons/${_size}x${_size}/veska-it.png)
    add_custom_command(OUTPUT ${_png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}/icons/${_size}x${_size}
                       COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                               $<TARGET_FILE:veska_render_icon> ${_pkg}/icons/veska-it.svg ${_size} ${_png}
                       DEPENDS veska_render_icon ${_pkg}/icons/veska-it.svg
                       COMMENT "Icon ${_size}x${_size}" VERBATIM)
    list(APPEND _veska_generated ${_png})
    install(FILES ${_png} DESTINATION share/icons/hicolor/${_size}x${_size}/apps)
  endforeach()

  add_custom_command(OUTPUT ${_gen}/veska.1.gz
                     COMMAND ${CMAKE_COMMAND} -DVESKA=$<TARGET_FILE:veska> -DVERSION=${PROJECT_VERSION}
                             -DOUT=${_gen}/veska.1 -P ${_pkg}/make_man.cmake
                     COMMAND ${VESKA_GZIP} -9nf ${_gen}/veska.1
                     DEPENDS veska ${_pkg}/make_man.cmake
                     COMMENT "Manual page veska.1 from veska --help" VERBATIM)
  list(APPEND _veska_generated ${_gen}/veska.1.gz)
  install(FILES ${_gen}/veska.1.gz DESTINATION share/man/man1)

  configure_file(${_pkg}/changelog.in ${_gen}/changelog @ONLY)
  add_custom_command(OUTPUT ${_gen}/changelog.gz
                     COMMAND ${VESKA_GZIP} -9nkf ${_gen}/changelog
                     DEPENDS ${_gen}/changelog VERBATIM)
  list(APPEND _veska_generated ${_gen}/changelog.gz)
  install(FILES ${_gen}/changelog.gz DESTINATION share/doc/veska-it)

  add_custom_target(veska_packaging ALL DEPENDS ${_veska_generated})
endif()

# ---- Debian package ---------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veska-it)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VESKA-it developers")
set(CPACK_PACKAGE_CONTACT "${VESKA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch-screen cognitive assessment for clinics and studies")
set(CPACK_PACKAGE_DESCRIPTION
    "VESKA-it screens thinking and memory: the five-item PDQ-5 questionnaire
and four timed tasks (Spotter, Symbol Check, Code Breaker, Trails), each
with a splash screen, a tutorial and an animated results screen. Results
are stored per user, graphed over time and exported as CSV or an e-mailed
report; the research and web editions send them to a research platform or
a web backend. The interface comes in 15 languages.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from dpkg-shlibdeps; what is loaded by name at run time, listed by hand: the fonts the
# texts are drawn in (Latin, Arabic, CJK).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-core, fonts-noto-cjk, fontconfig")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# ---- the package checked by the tools a distribution checks it with ---------------------------
if(VESKA_TESTS AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME Package.DebianPackagePassesItsChecksAndRunsUnpacked
           COMMAND ${_pkg}/check-package ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${_veska_metainfo_id})
  # 77: a checking tool is not installed here (scripts/bootstrap installs them).
  set_tests_properties(Package.DebianPackagePassesItsChecksAndRunsUnpacked PROPERTIES
                       SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()

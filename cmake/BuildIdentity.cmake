# What a build is: its one version (from project()), the platform it names in records and
# exports, and the phone switches. Every part of the program reads these from here.
#
#   VESKA_PLATFORM           Windows | OSX | Linux | Android | IOS | WebGL; defaults to the build
#                            target's own (a Linux build says Linux, a Qt for Android build Android)
#   VESKA_USE_PHONE_VISUALS  the phone canvases of the menus and screens instead of the tablet ones
#   VESKA_USE_PHONE_LAYOUT   the larger task layouts made for phones
set(_veska_platforms Windows OSX Linux Android IOS WebGL)
if(CMAKE_SYSTEM_NAME STREQUAL "Android")
  set(_veska_default_platform Android)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(_veska_default_platform Windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  set(_veska_default_platform OSX)
elseif(CMAKE_SYSTEM_NAME STREQUAL "iOS")
  set(_veska_default_platform IOS)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Emscripten")
  set(_veska_default_platform WebGL)
else()
  set(_veska_default_platform Linux)
endif()
set(VESKA_PLATFORM "${_veska_default_platform}" CACHE STRING
    "Platform the build names in records and exports (${_veska_platforms})")
set_property(CACHE VESKA_PLATFORM PROPERTY STRINGS ${_veska_platforms})
if(NOT VESKA_PLATFORM IN_LIST _veska_platforms)
  message(FATAL_ERROR "VESKA_PLATFORM is '${VESKA_PLATFORM}'; it must be one of ${_veska_platforms}")
endif()
option(VESKA_USE_PHONE_VISUALS "Phone canvases of the menus and screens" OFF)
option(VESKA_USE_PHONE_LAYOUT "Larger task layouts for phones" OFF)

# Records carry the version as a whole number: major*10000 + minor*100 + patch (0.1.0 -> 100).
if(PROJECT_VERSION_MINOR GREATER 99 OR PROJECT_VERSION_PATCH GREATER 99)
  message(FATAL_ERROR "minor and patch versions above 99 do not fit the records' version number")
endif()
math(EXPR VESKA_BUNDLE_VERSION
     "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")

if(VESKA_USE_PHONE_VISUALS)
  set(_veska_phone_visuals true)
else()
  set(_veska_phone_visuals false)
endif()
if(VESKA_USE_PHONE_LAYOUT)
  set(_veska_phone_layout true)
else()
  set(_veska_phone_layout false)
endif()
add_compile_definitions(
  VESKA_VERSION="${PROJECT_VERSION}"
  VESKA_BUNDLE_VERSION=${VESKA_BUNDLE_VERSION}
  VESKA_PLATFORM_TYPE=${VESKA_PLATFORM}
  VESKA_USE_PHONE_VISUALS=${_veska_phone_visuals}
  VESKA_USE_PHONE_LAYOUT=${_veska_phone_layout})
message(STATUS "VESKA-it ${PROJECT_VERSION} (records: ${VESKA_BUNDLE_VERSION}), platform ${VESKA_PLATFORM}")

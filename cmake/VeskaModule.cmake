# veska_module(NAME DIR [NOGLOB_RECURSE] [EXCLUDE sub...] DEPS libs...)
# One static library per subsystem folder, built from every .cpp in it. A folder without sources
# yet becomes an interface library so the chain of dependencies stays intact.
#
# Layers the compiler enforces: `src/` itself is never an include folder. Each module gets a
# staged include root under the build tree holding only its own folder (a symlink), and sees the
# roots of the modules it links. Sources still include as "storage/x.h", but an include of a
# module that is not below (say storage including "platform_link/nimbo_prefs.h") is not found.
# The allowed-dependency table is the README's Layout table; tests/architecture checks that the
# DEPS below, the table and the includes in src/ agree.

# Stages DIR (relative to the source tree, e.g. src/engine/core) as engine/core under a root of its
# own and returns that root in OUT.
function(veska_stage_include_root NAME DIR OUT)
  set(_root ${CMAKE_BINARY_DIR}/include/${NAME})
  string(REGEX REPLACE "^src/" "" _rel ${DIR})
  get_filename_component(_parent ${_root}/${_rel} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  if(NOT IS_SYMLINK ${_root}/${_rel})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${DIR} ${_root}/${_rel} SYMBOLIC)
  endif()
  set(${OUT} ${_root} PARENT_SCOPE)
endfunction()

function(veska_module NAME DIR)
  cmake_parse_arguments(M "NOGLOB_RECURSE" "" "DEPS;EXCLUDE" ${ARGN})
  if(M_NOGLOB_RECURSE)
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${DIR}/*.h)
  else()
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${DIR}/*.h)
  endif()
  foreach(_ex IN LISTS M_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${DIR}/${_ex}/")
  endforeach()
  veska_stage_include_root(${NAME} ${DIR} _root)
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${NAME} STATIC ${_src})
    target_include_directories(${NAME} PUBLIC ${_root})
    target_link_libraries(${NAME} PUBLIC ${M_DEPS})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${_root})
    target_link_libraries(${NAME} INTERFACE ${M_DEPS})
  endif()
endfunction()

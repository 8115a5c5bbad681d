# Builds one of the project's libraries, its sources compiled once:
#   NAME               a shared library with a SONAME (alias treeval::NAME)
#                      that exports only what the public headers mark
#                      TREEVAL_API; the programs link it and it is installed;
#   NAME_internal      a static archive of the same objects, in which every
#                      symbol stays reachable, for the tests, benchmarks and
#                      fuzzers that exercise a library's private rooms.
# LIBS names the project libraries it builds on (linked publicly, the
# internal archive to their internal archives); EXTERNAL the libraries it
# uses only inside.
function(treeval_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXTERNAL" ${ARGN})
  set(public_include $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name}_objects PRIVATE ${public_include})
  target_link_libraries(${name}_objects PRIVATE ${ARG_EXTERNAL} treeval_warnings)
  target_compile_features(${name}_objects PRIVATE cxx_std_17)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  add_library(treeval::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${public_include})
  # The public headers need C++17, so whoever includes them gets it.
  target_compile_features(${name} PUBLIC cxx_std_17)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_EXTERNAL})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME treeval-${name} EXPORT_NAME ${name}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

  list(TRANSFORM ARG_LIBS APPEND _internal OUTPUT_VARIABLE internal_libs)
  add_library(${name}_internal STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name}_internal PUBLIC ${public_include})
  target_compile_features(${name}_internal PUBLIC cxx_std_17)
  target_link_libraries(${name}_internal PUBLIC ${internal_libs} ${ARG_EXTERNAL})
  set_target_properties(${name}_internal PROPERTIES OUTPUT_NAME treeval-${name}-internal)
endfunction()

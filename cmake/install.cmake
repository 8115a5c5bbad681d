# Installs the project in four parts, which are also the Debian packages
# (package.cmake):
#   tools     both programs and their compressed manual pages;
#   trace     the logging library's shared object;
#   xmlstore  the document store's shared object;
#   dev       the headers, the unversioned .so links, a CMake package
#             (find_package(treeval) gives treeval::xmlstore and
#             treeval::trace) and a pkg-config file.
# Each part also gets its own copyright file and changelog under
# share/doc/<package>, as Debian asks of every package.

include(CMakePackageConfigHelpers)

set(TREEVAL_PACKAGE_tools treeval)
set(TREEVAL_PACKAGE_trace libtreeval-trace${PROJECT_VERSION_MAJOR})
set(TREEVAL_PACKAGE_xmlstore libtreeval-xmlstore${PROJECT_VERSION_MAJOR})
set(TREEVAL_PACKAGE_dev libtreeval-dev)

# Installed elsewhere than /usr, where the loader may not look, the document
# store finds the logging library from where it lies itself; a /usr
# installation needs no such path. The programs need none of them.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set_target_properties(xmlstore PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(TARGETS treeval absname RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# Shared objects are not executable (Debian policy 8.1).
foreach(lib trace xmlstore)
  install(TARGETS ${lib} EXPORT treevalTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${lib} NAMELINK_COMPONENT dev
      PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()
install(DIRECTORY include/treeval DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  FILES_MATCHING PATTERN "*.h")

set(TREEVAL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/treeval)
install(EXPORT treevalTargets NAMESPACE treeval:: DESTINATION ${TREEVAL_CMAKE_DIR}
  COMPONENT dev)
configure_package_config_file(cmake/treevalConfig.cmake.in
  ${PROJECT_BINARY_DIR}/treevalConfig.cmake INSTALL_DESTINATION ${TREEVAL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/treevalConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/treevalConfig.cmake
  ${PROJECT_BINARY_DIR}/treevalConfigVersion.cmake DESTINATION ${TREEVAL_CMAKE_DIR}
  COMPONENT dev)

# The pkg-config file finds the installation from where it lies itself, so it
# stays right under any prefix: a packaged tree installs elsewhere than the
# prefix the build was configured with.
file(RELATIVE_PATH TREEVAL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TREEVAL_PC_TO_PREFIX "${TREEVAL_PC_TO_PREFIX}")
configure_file(cmake/treeval.pc.in ${PROJECT_BINARY_DIR}/treeval.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/treeval.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)

# Manual pages and the changelog are installed compressed, as Debian wants
# them (gzip -9n: no name or time stamp, so the bytes are reproducible).
set(compressed)
foreach(source docs/treeval.1 docs/absname.1 cmake/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${source} > ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${PROJECT_BINARY_DIR}/compressed/treeval.1.gz
  ${PROJECT_BINARY_DIR}/compressed/absname.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
foreach(component tools trace xmlstore dev)
  install(FILES cmake/copyright ${PROJECT_BINARY_DIR}/compressed/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TREEVAL_PACKAGE_${component}}
    COMPONENT ${component})
endforeach()

# Debian packages, one per part of the installation (install.cmake), made by
# scripts/package.sh from a build configured for /usr with Debian's flags:
#   treeval               both programs and their manual pages;
#   libtreeval-trace1     the logging library;
#   libtreeval-xmlstore1  the document store;
#   libtreeval-dev        headers, .so links, CMake package, pkg-config file.
# Runtime dependencies are read from the binaries with dpkg-shlibdeps.

set(CPACK_PACKAGE_NAME treeval)
set(CPACK_PACKAGE_VENDOR "treeval developers")
set(CPACK_PACKAGE_CONTACT "treeval developers <developers@treeval.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tools trace xmlstore dev)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(TREEVAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TREEVAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# Our own libraries, which the programs and the store need, are found in the
# staging tree and the packages made beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${PROJECT_BINARY_DIR}/src/trace ${PROJECT_BINARY_DIR}/src/xmlstore)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# A library package activates the loader cache's trigger, as Debian policy
# asks, instead of calling ldconfig from scripts. CPack writes such scripts
# unless the control files list ones of these names; these names lead nowhere,
# so no script is shipped.
set(TREEVAL_LIBRARY_CONTROL ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
  ${PROJECT_BINARY_DIR}/no-script/postinst ${PROJECT_BINARY_DIR}/no-script/postrm)
set(exact "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${TREEVAL_PACKAGE_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# The programs carry their own copy of the libraries: they depend on libxml2
# and the system's runtimes, which dpkg-shlibdeps finds.
if(NOT TREEVAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libxml2")
endif()
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "read and set values in XML files by XPath expressions
treeval prints the values of the nodes that an XPath expression selects in
an XML file, or stores a value at the place the expression names, creating
the file, missing elements and attributes on the way, and replacing the file
atomically under a lock. absname prints the canonical absolute form of a
path name.")

set(CPACK_DEBIAN_TRACE_PACKAGE_NAME ${TREEVAL_PACKAGE_trace})
set(CPACK_DEBIAN_TRACE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_TRACE_PACKAGE_CONTROL_EXTRA ${TREEVAL_LIBRARY_CONTROL})
set(CPACK_DEBIAN_TRACE_DESCRIPTION "logging library of treeval
Named loggers in one process-wide chain, with a class mask and per-function
masks on each, scoped trace functors, log files, result tracers and message
templates. Silent unless a program configures it.")

set(CPACK_DEBIAN_XMLSTORE_PACKAGE_NAME ${TREEVAL_PACKAGE_xmlstore})
set(CPACK_DEBIAN_XMLSTORE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_XMLSTORE_PACKAGE_CONTROL_EXTRA ${TREEVAL_LIBRARY_CONTROL})
set(CPACK_DEBIAN_XMLSTORE_PACKAGE_DEPENDS "${TREEVAL_PACKAGE_trace} ${exact}")
set(CPACK_DEBIAN_XMLSTORE_DESCRIPTION "XML document store of treeval
One XML document in memory bound to one file: node values read by XPath,
values stored at a path (creating what the path needs), nodes deleted, and
the file loaded and saved atomically under a lock.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${TREEVAL_PACKAGE_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${TREEVAL_PACKAGE_xmlstore} ${exact}, ${TREEVAL_PACKAGE_trace} ${exact}, libxml2-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "development files of treeval's libraries
Headers, the shared library links, a CMake package (treeval::xmlstore,
treeval::trace) and a pkg-config file (treeval) for programs built against
the document store and the logging library of treeval.")

include(CPack)

# Installation and the Debian package. Only the two programs a user runs are
# installed; the example generator, tests and benchmarks stay in the build tree.
include(GNUInstallDirs)

install(TARGETS ombrix fenwold RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The Python module, for Debian's python3: its packages' folder, and the one minor version of the
# interpreter whose ABI the extension is built for.
if(OMBRIX_PYTHON)
  set(OMBRIX_PYTHON_PACKAGES lib/python3/dist-packages/ombrix)
  install(TARGETS ombrix_python LIBRARY DESTINATION ${OMBRIX_PYTHON_PACKAGES})
  install(FILES ${PROJECT_SOURCE_DIR}/python/ombrix/__init__.py DESTINATION ${OMBRIX_PYTHON_PACKAGES})
  math(EXPR OMBRIX_PYTHON_NEXT "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${OMBRIX_PYTHON_NEXT}), python3-numpy")
  # Python writes the module's compiled files beside it when it is first imported: they go with the
  # package, so that its removal leaves no folder behind.
  set(OMBRIX_PRERM ${CMAKE_CURRENT_BINARY_DIR}/debian/prerm)
  file(WRITE ${OMBRIX_PRERM} "#!/bin/sh\nset -e\nrm -rf /usr/${OMBRIX_PYTHON_PACKAGES}/__pycache__\n")
  file(CHMOD ${OMBRIX_PRERM} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${OMBRIX_PRERM})
endif()

set(CPACK_PACKAGE_NAME ombrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ombrix developers")
set(CPACK_PACKAGE_CONTACT "Ombrix developers <ombrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Insert stimulation events into EEG recordings and convert them to MAT files")
set(CPACK_PACKAGE_DESCRIPTION
    "ombrix copies the events of a stimulation program into BrainVision EEG recordings as EVENT_STIM markers and converts the result to MATLAB MAT files; fenwold converts a BrainVision recording or an eye tracker's ASC file to a MAT file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The dependencies come from the shared libraries the programs link
# (libmatio, the C++ runtime), so the package installs with apt on a machine
# that has never seen the sources.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

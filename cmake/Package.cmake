# A Debian package of the installed programs and manual pages: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME shufadd)
set(CPACK_PACKAGE_VENDOR "shufadd")
set(CPACK_PACKAGE_CONTACT "shufadd developers <shufadd@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "shufadd_plain, shufadd_unrolled and shufadd_relaxed add a fixed table of 10000 binary64 values
in an order shuffled by a seed and print the total's bit pattern; the shufadd command computes
those lines for every seed of a range and summarises them, names what a build did to the sum,
and reveals the tree of additions of any summation routine.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the shared libraries the installed programs actually link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

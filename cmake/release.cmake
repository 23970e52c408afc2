# The Windows release: `cmake --build --preset windows --target package`
# writes into build/windows/release/
#
#   quorlin-<version>-win64.zip         Quorlin.exe without its debug information
#                                       and symbols (Authenticode-signed when
#                                       QUORLIN_SIGN_PKCS12 names a certificate),
#                                       README.md (the README's user part),
#                                       CHANGELOG.md, LICENSE.txt, the licence
#                                       texts of what the executable contains and
#                                       sbom.spdx.json, the bill of materials
#   quorlin-<version>-win64.zip.sha256  the zip's SHA-256, also printed
#   quorlin-<version>-win64.debug       the debug information and symbols, named in the
#                                       executable's .gnu_debuglink
#
# A step of our own rather than CPack, whose archives carry the files' times:
# here every entry has the commit's time (SOURCE_DATE_EPOCH when set), the
# entries are sorted and their permissions fixed, so two builds of one commit
# give the same bytes. The step always runs: it takes a second or two, and a
# new commit changes the entries' time without touching a file. The settings
# it reads when it runs (QUORLIN_RELEASE, QUORLIN_SIGN_PKCS12,
# QUORLIN_SIGN_PASSWORD_FILE, QUORLIN_SIGN_TIMESTAMP_URL) are described in README.md, "The Windows
# release"; the components the executable contains, in cmake/release_zip.py.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "the release needs the MinGW-w64 objcopy (binutils-mingw-w64-x86-64)")
endif()

set(release_name quorlin-${PROJECT_VERSION}-win64)
set(release_dir ${CMAKE_BINARY_DIR}/release)

add_custom_target(package
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/release_zip.py
          --name ${release_name}
          --version ${PROJECT_VERSION}
          --out-dir ${release_dir}
          --exe $<TARGET_FILE:quorlin>
          --link-map ${CMAKE_BINARY_DIR}/Quorlin.exe.map
          --build-dir ${CMAKE_BINARY_DIR}
          --objcopy ${CMAKE_OBJCOPY}
          --readme ${PROJECT_SOURCE_DIR}/README.md
          --changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          --licence ${PROJECT_SOURCE_DIR}/LICENSE
          --source-dir ${PROJECT_SOURCE_DIR}
  DEPENDS quorlin
  COMMENT "Writing ${release_name}.zip"
  VERBATIM)

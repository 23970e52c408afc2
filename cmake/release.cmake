# The Windows release: `cmake --build --preset windows --target package`
# writes into build/windows/release/
#
#   quorlin-<version>-win64.zip         Quorlin.exe without its debug information
#                                       and symbols,
#                                       README.md (the README's user part),
#                                       CHANGELOG.md and the licence texts of
#                                       what the executable contains
#   quorlin-<version>-win64.zip.sha256  the zip's SHA-256, also printed
#   quorlin-<version>-win64.debug       the debug information and symbols, named in the
#                                       executable's .gnu_debuglink
#
# A step of our own rather than CPack, whose archives carry the files' times:
# here every entry has the commit's time (SOURCE_DATE_EPOCH when set), the
# entries are sorted and their permissions fixed, so two builds of one commit
# give the same bytes. The step always runs: it takes a second, and a new
# commit changes the entries' time without touching a file.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "the release needs the MinGW-w64 objcopy (binutils-mingw-w64-x86-64)")
endif()

# What Quorlin.exe links in, each with the Debian package whose copyright
# file is its licence text, put in the zip whole as licenses/<name>.txt.
# The MinGW-w64 runtime and winpthreads are built from one source and share
# one copyright file; libstdc++ and libgcc come under the GCC runtime library
# exception, in the cross compiler's copyright file. nlohmann/json is
# header-only, compiled in all the same.
set(QUORLIN_RELEASE_LICENSES
  nlohmann-json=nlohmann-json3-dev
  pugixml=libpugixml-dev
  mingw-w64-runtime-and-winpthreads=mingw-w64-x86-64-dev
  gcc-runtime-libraries=gcc-mingw-w64-base)

set(release_name quorlin-${PROJECT_VERSION}-win64)
set(release_dir ${CMAKE_BINARY_DIR}/release)
set(license_args)
foreach(entry ${QUORLIN_RELEASE_LICENSES})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 name)
  list(GET pair 1 package)
  list(APPEND license_args --license "licenses/${name}.txt=/usr/share/doc/${package}/copyright")
endforeach()

add_custom_target(package
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/release_zip.py
          --name ${release_name}
          --out-dir ${release_dir}
          --exe $<TARGET_FILE:quorlin>
          --objcopy ${CMAKE_OBJCOPY}
          --readme ${PROJECT_SOURCE_DIR}/README.md
          --changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          --source-dir ${PROJECT_SOURCE_DIR}
          ${license_args}
  DEPENDS quorlin
  COMMENT "Writing ${release_name}.zip"
  VERBATIM)

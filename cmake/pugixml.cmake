# Linux: Debian's libpugixml-dev. Windows and the fuzz build: the Debian
# source package, fetched by scripts/setup.sh into a cache outside the tree,
# compiled in (for the fuzzer, instrumented like the program).
if(WIN32 OR QUORLIN_FUZZ)
  set(QUORLIN_PUGIXML_SOURCE "$ENV{HOME}/.cache/quorlin/pugixml/src" CACHE PATH "pugixml source folder")
  if(NOT EXISTS "${QUORLIN_PUGIXML_SOURCE}/pugixml.cpp")
    message(FATAL_ERROR "pugixml source not found in ${QUORLIN_PUGIXML_SOURCE}; run scripts/setup.sh")
  endif()
  if(WIN32)
    # Its folder is this machine's, not the release's (CMakeLists.txt).
    add_compile_options(-ffile-prefix-map=${QUORLIN_PUGIXML_SOURCE}=pugixml)
  endif()
  add_library(pugixml STATIC "${QUORLIN_PUGIXML_SOURCE}/pugixml.cpp")
  target_include_directories(pugixml SYSTEM PUBLIC "${QUORLIN_PUGIXML_SOURCE}")
  target_compile_options(pugixml PRIVATE -w)
  add_library(pugixml::pugixml ALIAS pugixml)
else()
  find_package(pugixml REQUIRED)
  if(NOT TARGET pugixml::pugixml)
    add_library(pugixml::pugixml ALIAS pugixml)
  endif()
endif()

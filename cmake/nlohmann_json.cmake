# nlohmann/json, header-only, from Debian's nlohmann-json3-dev (installed by
# scripts/setup.sh), as the target quorlin_json.
#
# Linux: the package's own CMake target. Windows: the package's target would
# put /usr/include, the build machine's C library headers, before MinGW's;
# so the headers are copied at configure time into a folder of the build tree
# holding them alone, and that folder is what the cross build sees.
set(QUORLIN_NLOHMANN_JSON_HEADERS /usr/include CACHE PATH
    "folder holding nlohmann/json.hpp (Debian's nlohmann-json3-dev)")
add_library(quorlin_json INTERFACE)
if(WIN32)
  if(NOT EXISTS "${QUORLIN_NLOHMANN_JSON_HEADERS}/nlohmann/json.hpp")
    message(FATAL_ERROR "nlohmann/json.hpp not found in ${QUORLIN_NLOHMANN_JSON_HEADERS}; "
                        "run scripts/setup.sh")
  endif()
  set(copy ${CMAKE_BINARY_DIR}/third_party/nlohmann_json)
  file(REMOVE_RECURSE ${copy})
  file(COPY "${QUORLIN_NLOHMANN_JSON_HEADERS}/nlohmann" DESTINATION ${copy})
  target_include_directories(quorlin_json SYSTEM INTERFACE ${copy})
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(quorlin_json INTERFACE nlohmann_json::nlohmann_json)
endif()

# The program's folders as layers: each folder is one static library that
# links only to the folders below it, and compiles against an include root
# that holds itself and those folders alone (links into the source tree), so
# an include that points upward or sideways fails the build.
#
#   quorlin_layer(<folder> BELOW <lower folders...> [EXCLUDE <files...>])

set(QUORLIN_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include_roots)

function(quorlin_include_root folder)
  set(visible ${folder})
  foreach(below ${ARGN})
    get_property(below_visible GLOBAL PROPERTY quorlin_visible_${below})
    if(NOT below_visible)
      message(FATAL_ERROR "layer ${folder}: ${below} is not a layer defined before it")
    endif()
    list(APPEND visible ${below_visible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY quorlin_visible_${folder} ${visible})
  set(root ${QUORLIN_INCLUDE_ROOTS}/${folder})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(name ${visible})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
  endforeach()
endfunction()

function(quorlin_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "BELOW;EXCLUDE")
  quorlin_include_root(${folder} ${layer_BELOW})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(excluded ${layer_EXCLUDE})
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  add_library(quorlin_${folder} STATIC ${sources})
  target_include_directories(quorlin_${folder} PUBLIC ${QUORLIN_INCLUDE_ROOTS}/${folder})
  foreach(below ${layer_BELOW})
    target_link_libraries(quorlin_${folder} PUBLIC quorlin_${below})
  endforeach()
endfunction()

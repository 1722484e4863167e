# Qt's moc step only reruns when a header it already knows changes, so a file that
# joins a folder's glob would never be moc'ed in an existing build tree: when the
# target's list of files changes, make the step run again.
function(oculora_moc_follows_sources target sources)
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" listed "${sources}")
  if(EXISTS ${listing})
    file(READ ${listing} previous)
    if(NOT previous STREQUAL listed)
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
  endif()
  file(WRITE ${listing} "${listed}")
endfunction()

# oculora_add_layer(<target> [LIBS ...])
# A static library of every source file in the calling folder. The folder is
# included from the source tree root, so code includes "layer/file.h".
function(oculora_add_layer target)
  cmake_parse_arguments(L "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${target} STATIC ${sources})
  oculora_moc_follows_sources(${target} "${sources}")
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${L_LIBS})
endfunction()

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

# oculora_pack_pictures(<target> <pack name> <resource folder> <png files...>)
# Decodes the PNG files when the program is built into a source of pixel tables that
# joins <target>, and defines addPackedPictures_<pack name>(), after which the program's
# PNG reader hands each over as "<resource folder>/<file name>" without a decode. With
# NO_SUFFIX the names drop ".png"; with OPTIONAL a file that cannot be read is left out.
# Files may be Qt's own resources (":/qt-project.org/...").
function(oculora_pack_pictures target pack folder)
  cmake_parse_arguments(P "NO_SUFFIX;OPTIONAL" "" "" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${pack}_pictures.cpp)
  set(arguments)
  set(files)
  if(P_OPTIONAL)
    list(APPEND arguments --optional)
  endif()
  list(APPEND arguments ${output} ${pack} ${folder})
  foreach(file IN LISTS P_UNPARSED_ARGUMENTS)
    get_filename_component(name ${file} NAME)
    if(P_NO_SUFFIX)
      get_filename_component(name ${file} NAME_WE)
    endif()
    list(APPEND arguments "${name}=${file}")
    if(NOT file MATCHES "^:")
      list(APPEND files ${file})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${output}
                     # A sanitized build's tool leaves Qt's global data to the end of the process.
                     COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                             $<TARGET_FILE:oculora_packpictures> ${arguments}
                     DEPENDS oculora_packpictures ${files}
                     COMMENT "Packing the ${pack} pictures" VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# The program's areas: each is a folder of sources with the areas it may use, declared bottom-up. The
# declarations are the one table of the layering: CMake builds one target per area linking only the areas
# it names, and the LayerOrder test (cmake/KesCheckLayers.cmake) reads the same table, written into the
# build tree, to fail on any include of an area that is not among those below it.
#
# A file belongs to the first declared area whose folder holds it, whose MATCH (a regular expression over
# the path relative to the source root, by default the folder) it matches and none of whose EXCLUDE
# expressions it matches. Lower areas nested in a higher one's folder (Kes/shell/core in Kes/shell) are
# declared first, so the higher one keeps what is left.

set_property(GLOBAL PROPERTY KES_AREAS "")

# kes_declare_area(TARGET DIR folder [MATCH regex] [EXCLUDE regex...] [DEPENDS areas...]
#                  [FORBID regex...]): records an area without making a target (for executables and for
# targets made by hand). FORBID names includes the area may not use at all (Qt in the helper's parts).
function(kes_declare_area target)
  cmake_parse_arguments(A "" "DIR;MATCH" "EXCLUDE;DEPENDS;FORBID" ${ARGN})
  if(NOT A_DIR)
    message(FATAL_ERROR "kes_declare_area(${target}): DIR is required")
  endif()
  if(NOT A_MATCH)
    set(A_MATCH "^${A_DIR}/")
  endif()
  get_property(areas GLOBAL PROPERTY KES_AREAS)
  foreach(dep IN LISTS A_DEPENDS)
    if(NOT dep IN_LIST areas)
      message(FATAL_ERROR "Area ${target} depends on ${dep}, which is not declared below it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KES_AREAS ${target})
  set_property(GLOBAL PROPERTY KES_AREA_${target}_DIR "${A_DIR}")
  set_property(GLOBAL PROPERTY KES_AREA_${target}_MATCH "${A_MATCH}")
  set_property(GLOBAL PROPERTY KES_AREA_${target}_EXCLUDE "${A_EXCLUDE}")
  set_property(GLOBAL PROPERTY KES_AREA_${target}_DEPENDS "${A_DEPENDS}")
  set_property(GLOBAL PROPERTY KES_AREA_${target}_FORBID "${A_FORBID}")
endfunction()

# kes_area_of(OUT path): the area a source path (relative to the source root) belongs to, or empty.
function(kes_area_of out path)
  get_property(areas GLOBAL PROPERTY KES_AREAS)
  foreach(area IN LISTS areas)
    get_property(dir GLOBAL PROPERTY KES_AREA_${area}_DIR)
    get_property(match GLOBAL PROPERTY KES_AREA_${area}_MATCH)
    get_property(exclude GLOBAL PROPERTY KES_AREA_${area}_EXCLUDE)
    string(FIND "${path}" "${dir}/" at)
    if(NOT at EQUAL 0 OR NOT path MATCHES "${match}")
      continue()
    endif()
    set(excluded FALSE)
    foreach(pattern IN LISTS exclude)
      if(path MATCHES "${pattern}")
        set(excluded TRUE)
      endif()
    endforeach()
    if(NOT excluded)
      set(${out} ${area} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# kes_area_sources(OUT area): the area's .cpp and .h files, absolute, re-globbed on each build.
function(kes_area_sources out area)
  get_property(dir GLOBAL PROPERTY KES_AREA_${area}_DIR)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${dir}/*.cpp
       ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  set(mine)
  foreach(file IN LISTS files)
    kes_area_of(owner ${file})
    if(owner STREQUAL area)
      list(APPEND mine ${PROJECT_SOURCE_DIR}/${file})
    endif()
  endforeach()
  set(${out} ${mine} PARENT_SCOPE)
endfunction()

# kes_add_area(TARGET DIR folder [MATCH regex] [EXCLUDE regex...] [DEPENDS areas...] [FORBID regex...]
#              [LIBS libs...] [PRIVATE_LIBS libs...]): declares the area and makes its static library (an interface
# library while the folder has no source). DEPENDS are lower areas, linked publicly; LIBS are other
# libraries its headers need, PRIVATE_LIBS those only its sources use.
function(kes_add_area target)
  cmake_parse_arguments(A "" "DIR;MATCH" "EXCLUDE;DEPENDS;FORBID;LIBS;PRIVATE_LIBS" ${ARGN})
  set(declare DIR ${A_DIR} EXCLUDE ${A_EXCLUDE} DEPENDS ${A_DEPENDS} FORBID ${A_FORBID})
  if(A_MATCH)
    list(APPEND declare MATCH ${A_MATCH})
  endif()
  kes_declare_area(${target} ${declare})
  kes_area_sources(srcs ${target})
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_DEPENDS} ${A_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  else()
    add_library(${target} INTERFACE ${srcs})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPENDS} ${A_LIBS} ${A_PRIVATE_LIBS})
  endif()
endfunction()

# kes_write_area_table(FILE): the declared table as a CMake script, for the LayerOrder check.
function(kes_write_area_table file)
  get_property(areas GLOBAL PROPERTY KES_AREAS)
  set(text "# Written by cmake/KesAreas.cmake from the area declarations; do not edit.\n")
  string(APPEND text "set_property(GLOBAL PROPERTY KES_AREAS \"${areas}\")\n")
  foreach(area IN LISTS areas)
    foreach(field DIR MATCH EXCLUDE DEPENDS FORBID)
      get_property(value GLOBAL PROPERTY KES_AREA_${area}_${field})
      string(REPLACE "\\" "\\\\" value "${value}")
      string(REPLACE "\"" "\\\"" value "${value}")
      string(APPEND text "set_property(GLOBAL PROPERTY KES_AREA_${area}_${field} \"${value}\")\n")
    endforeach()
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

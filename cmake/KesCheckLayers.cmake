# The LayerOrder check: cmake -DSOURCE_DIR=<source root> -DTABLE=<build>/KesAreaTable.cmake -P this file.
#
# Reads every include line of every source in the declared areas and fails when one names a file of an
# area that the including area does not depend on (directly or through the areas below it). Static
# libraries would let such an include compile and link as long as the symbols arrive from somewhere; this
# check makes the declared order the only one possible. Includes of files outside the source tree
# (the standard library, Qt, system headers) pass unless the area forbids them (FORBID).

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT TABLE)
  message(FATAL_ERROR "Usage: cmake -DSOURCE_DIR=<dir> -DTABLE=<file> -P KesCheckLayers.cmake")
endif()
set(PROJECT_SOURCE_DIR ${SOURCE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/KesAreas.cmake)
include(${TABLE})

get_property(areas GLOBAL PROPERTY KES_AREAS)

# Every area's dependencies, closed over the areas below.
foreach(area IN LISTS areas)
  get_property(direct GLOBAL PROPERTY KES_AREA_${area}_DEPENDS)
  set(closure)
  foreach(dep IN LISTS direct)
    list(APPEND closure ${dep} ${closure_${dep}})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(closure_${area} ${closure})
endforeach()

set(files)
foreach(area IN LISTS areas)
  get_property(dir GLOBAL PROPERTY KES_AREA_${area}_DIR)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
  list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)

set(failures 0)
set(checked 0)
foreach(file IN LISTS files)
  kes_area_of(from ${file})
  if(NOT from)
    message(SEND_ERROR "${file}: belongs to no declared area")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  get_property(forbidden GLOBAL PROPERTY KES_AREA_${from}_FORBID)
  get_filename_component(file_dir ${file} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" included "${line}")
    foreach(pattern IN LISTS forbidden)
      if(included MATCHES "${pattern}")
        message(SEND_ERROR "${file}: includes ${included}, which ${from} may not use")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
    # A quoted name is looked up beside the including file first, then from the source root.
    if(EXISTS ${SOURCE_DIR}/${file_dir}/${included} AND line MATCHES "\"")
      file(RELATIVE_PATH target ${SOURCE_DIR} ${SOURCE_DIR}/${file_dir}/${included})
    elseif(EXISTS ${SOURCE_DIR}/${included})
      set(target ${included})
    else()
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    kes_area_of(to ${target})
    if(NOT to)
      message(SEND_ERROR "${file}: includes ${included}, which belongs to no declared area")
      math(EXPR failures "${failures} + 1")
    elseif(NOT to STREQUAL from AND NOT to IN_LIST closure_${from})
      message(SEND_ERROR "${file}: includes ${included} of ${to}, which ${from} does not depend on "
                         "(${from} may use: ${closure_${from}})")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files file_count)
if(failures)
  message(FATAL_ERROR "${failures} include(s) against the area order")
endif()
message(STATUS "${checked} includes in ${file_count} files follow the area order")

# catalogue.cmake: the element catalogue's names and colours, read from its rows in
# src/sandbox-catalogue.cpp, for the pictures made at build time (the icons), so that
# they never keep a copy of a colour. tests/test_catalogue.cpp checks that what is read
# here is what the program's own catalogue holds.
set(GRITTLE_CATALOGUE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../src/sandbox-catalogue.cpp)

# Sets GRITTLE_ELEMENT_NAMES (in catalogue order) and, for each element, the variable
# colour_<name> to its colour as "#rrggbb", spaces in the name written as "_"
# (colour_salt_water). Fails the configure when no row can be read.
function(grittle_catalogue_read)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GRITTLE_CATALOGUE_SOURCE})
  file(READ ${GRITTLE_CATALOGUE_SOURCE} text)
  string(FIND "${text}" "element_rows[ELEMENTS_MAX] = {" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "catalogue.cmake: no element_rows table in ${GRITTLE_CATALOGUE_SOURCE}")
  endif()
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "};" end)
  string(SUBSTRING "${text}" 0 ${end} text)
  # A row: {"name", r, g, b, ...
  string(REGEX MATCHALL "{\"[^\"]+\", *[0-9]+, *[0-9]+, *[0-9]+," rows "${text}")
  if(NOT rows)
    message(FATAL_ERROR "catalogue.cmake: no rows of {\"name\", r, g, b, ...} in ${GRITTLE_CATALOGUE_SOURCE}")
  endif()
  set(names)
  foreach(row ${rows})
    string(REGEX REPLACE "{\"([^\"]+)\", *([0-9]+), *([0-9]+), *([0-9]+)," "\\1;\\2;\\3;\\4" fields "${row}")
    list(GET fields 0 name)
    set(colour "#")
    foreach(channel 1 2 3)
      list(GET fields ${channel} value)
      math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
      string(REPLACE "0x" "" value "${value}")
      string(LENGTH "${value}" digits)
      if(digits EQUAL 1)
        set(value "0${value}")
      endif()
      string(APPEND colour "${value}")
    endforeach()
    string(REPLACE " " "_" key "${name}")
    set(colour_${key} ${colour} PARENT_SCOPE)
    list(APPEND names "${name}")
  endforeach()
  set(GRITTLE_ELEMENT_NAMES "${names}" PARENT_SCOPE)
endfunction()

# Writes output from template with every @colour_<name>@ replaced by that element's colour.
function(grittle_catalogue_configure template output)
  grittle_catalogue_read()
  configure_file(${template} ${output} @ONLY)
endfunction()

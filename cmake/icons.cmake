# icons.cmake: every icon of the game, from the one picture data/grittle.svg.in with the
# catalogue's colours filled in (catalogue.cmake), rendered by rsvg-convert (Debian's
# librsvg2-bin): the installed icons of data/ and the browser build's app icons alike.
include(${CMAKE_CURRENT_LIST_DIR}/catalogue.cmake)
set(GRITTLE_ICON_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../data/grittle.svg.in)
find_program(RSVG_CONVERT rsvg-convert)

# Writes the icon's SVG, its colours the catalogue's, to svg.
function(grittle_icon_svg svg)
  grittle_catalogue_configure(${GRITTLE_ICON_TEMPLATE} ${svg})
endfunction()

# A rule that renders svg into png, size pixels square. MASKABLE: a launcher's icon that
# it may cut to any shape: the picture kept inside the circle that no mask cuts (the
# middle 288 of 512 pixels, for size 512), on the field's own empty colour.
function(grittle_icon_render svg png size)
  cmake_parse_arguments(PARSE_ARGV 3 icon "MASKABLE" "" "")
  get_filename_component(folder ${png} DIRECTORY)
  if(NOT RSVG_CONVERT)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E echo "rsvg-convert (Debian's librsvg2-bin) renders the icons: the project's install scripts install it"
      COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
    return()
  endif()
  if(icon_MASKABLE)
    grittle_catalogue_read()
    math(EXPR inner "${size} * 9 / 16")
    math(EXPR margin "(${size} - ${inner}) / 2")
    set(geometry --width ${inner} --height ${inner} --page-width ${size} --page-height ${size}
      --left ${margin} --top ${margin} --background-color ${colour_nothing})
  else()
    set(geometry --width ${size} --height ${size})
  endif()
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} ${geometry} --output ${png} ${svg}
    DEPENDS ${svg} VERBATIM)
endfunction()

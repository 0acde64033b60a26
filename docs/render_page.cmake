# Renders a Markdown page to a web page of its own, with cmark-gfm and its table extension;
# links to the other rendered pages lead to their web pages.
#   cmake -DCMARK_GFM=... -DIN=page.md -DOUT=page.html -DTEMPLATE=page.html.in -DLANG=de
#         -DVERSION=1.0.0 -DPAGES=a.md=a.html,b.md=b.html -P render_page.cmake
execute_process(COMMAND ${CMARK_GFM} --extension table ${IN} OUTPUT_VARIABLE BODY
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmark-gfm could not render ${IN}")
endif()
string(REGEX MATCH "<h1>([^<]*)</h1>" heading "${BODY}")
set(TITLE "${CMAKE_MATCH_1}")
string(REPLACE "," ";" pages "${PAGES}")
foreach(page IN LISTS pages)
  string(REPLACE "=" ";" names "${page}")
  list(GET names 0 markdown)
  list(GET names 1 html)
  string(REPLACE "href=\"${markdown}" "href=\"${html}" BODY "${BODY}")
endforeach()
configure_file(${TEMPLATE} ${OUT} @ONLY)

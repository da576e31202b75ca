# SPDX-License-Identifier: MIT
# Writes the lab page as one file: lab.html with its style sheets and scripts inlined, and its
# Worker's script with the module that has its .wasm inside (SINGLE_FILE). Run by web/web.cmake:
#   cmake -DSITE=DIR -DMODULE=FILE -DOUT=FILE -P single_file.cmake
file(READ ${SITE}/lab.html page)

function(inline_text file out_var)
  file(READ ${file} text)
  # A script may not hold its own end tag.
  string(REPLACE "</script" "<\\/script" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

foreach(sheet uPlot.min.css style.css)
  file(READ ${SITE}/${sheet} css)
  string(REPLACE "<link rel=\"stylesheet\" href=\"${sheet}\">" "<style>\n${css}</style>" page
         "${page}")
endforeach()
string(REGEX REPLACE "<link rel=\"preload\"[^>]*>\n" "" page "${page}")
# The page's Worker, the module and its script in one, which lab.js starts from a Blob: a
# browser refuses a Worker from a file: URL.
inline_text(${MODULE} module)
inline_text(${SITE}/lab_worker.js worker)
string(REPLACE "<script src=\"lab.js\"></script>"
       "<script type=\"text/x-worker\" id=\"lab-worker\">\n${module}\n${worker}</script>\n<script src=\"lab.js\"></script>"
       page "${page}")
foreach(pair "uPlot.iife.min.js=${SITE}/uPlot.iife.min.js" "lab.js=${SITE}/lab.js")
  string(REGEX MATCH "^[^=]+" name "${pair}")
  string(REGEX REPLACE "^[^=]+=" "" file "${pair}")
  inline_text(${file} script)
  string(REPLACE "<script src=\"${name}\"></script>" "<script>\n${script}</script>" page
         "${page}")
endforeach()
if(page MATCHES "<script src=|<link rel=\"stylesheet\" href=")
  message(FATAL_ERROR "single_file.cmake: a script or style sheet of lab.html was not inlined")
endif()
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})

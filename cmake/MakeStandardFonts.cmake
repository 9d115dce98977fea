# Run with cmake -P: makes the AFM metrics of the 14 standard fonts, their
# base fonts (Required/Base/<standard name>, Type 1 programs) and the Type 1
# font of the printer marks, from the metric-compatible fonts of Debian's
# fonts-urw-base35.
#   -DURW_DIR=<folder of the .afm and .t1 files>  -DOUT_DIR=<Resources folder>
# Each AFM gets the standard name as FontName (and file name), a version line
# of 4.1 (the reader takes AFM 4.1 and later; the format of the files did not
# change), and loses its .notdef entry, which no encoding maps a code to.

set(_fonts
  Courier NimbusMonoPS-Regular
  Courier-Bold NimbusMonoPS-Bold
  Courier-Oblique NimbusMonoPS-Italic
  Courier-BoldOblique NimbusMonoPS-BoldItalic
  Helvetica NimbusSans-Regular
  Helvetica-Bold NimbusSans-Bold
  Helvetica-Oblique NimbusSans-Italic
  Helvetica-BoldOblique NimbusSans-BoldItalic
  Times-Roman NimbusRoman-Regular
  Times-Bold NimbusRoman-Bold
  Times-Italic NimbusRoman-Italic
  Times-BoldItalic NimbusRoman-BoldItalic
  Symbol StandardSymbolsPS
  ZapfDingbats D050000L)

file(MAKE_DIRECTORY ${OUT_DIR}/Required/Font/AFM)
file(MAKE_DIRECTORY ${OUT_DIR}/Required/Base)
list(LENGTH _fonts _count)
math(EXPR _last "${_count} - 1")
foreach(i RANGE 0 ${_last} 2)
  math(EXPR j "${i} + 1")
  list(GET _fonts ${i} standard)
  list(GET _fonts ${j} urw)
  if(NOT EXISTS ${URW_DIR}/${urw}.afm)
    message(FATAL_ERROR "${URW_DIR}/${urw}.afm is missing (package fonts-urw-base35)")
  endif()
  file(STRINGS ${URW_DIR}/${urw}.afm lines)
  set(body "")
  set(removed 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^StartFontMetrics ")
      set(line "StartFontMetrics 4.1")
    elseif(line MATCHES "^FontName ")
      set(line "FontName ${standard}")
    elseif(line MATCHES "; N \\.notdef ;")
      math(EXPR removed "${removed} + 1")
      continue()
    endif()
    string(APPEND body "${line}\n")
  endforeach()
  if(body MATCHES "StartCharMetrics ([0-9]+)")
    math(EXPR chars "${CMAKE_MATCH_1} - ${removed}")
    string(REGEX REPLACE "StartCharMetrics [0-9]+" "StartCharMetrics ${chars}" body "${body}")
  endif()
  file(WRITE ${OUT_DIR}/Required/Font/AFM/${standard}.afm.tmp "${body}")
  file(RENAME ${OUT_DIR}/Required/Font/AFM/${standard}.afm.tmp
       ${OUT_DIR}/Required/Font/AFM/${standard}.afm)
  # The base font that text outlining opens for an unembedded font of this
  # name: the Type 1 program as it is.
  if(NOT EXISTS ${URW_DIR}/${urw}.t1)
    message(FATAL_ERROR "${URW_DIR}/${urw}.t1 is missing (package fonts-urw-base35)")
  endif()
  configure_file(${URW_DIR}/${urw}.t1 ${OUT_DIR}/Required/Base/${standard} COPYONLY)
endforeach()

# The printer marks' font: a Type 1 program in its text form (clear-text
# part, hexadecimal eexec part, trailer of zeros).
file(MAKE_DIRECTORY ${OUT_DIR}/Required/Font/PrinterMarks)
configure_file(${URW_DIR}/NimbusSans-Regular.t1
               ${OUT_DIR}/Required/Font/PrinterMarks/PrinterMarks.pfa COPYONLY)
# The same program is the job font of the printer-mark text line.
configure_file(${URW_DIR}/NimbusSans-Regular.t1 ${OUT_DIR}/Required/Base/MaravelJobFont COPYONLY)

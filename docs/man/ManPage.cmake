# Makes a manual page from its template IN: @VERSION@ becomes the program's
# version and a line @USAGE@ the SYNOPSIS and DESCRIPTION sections, made from
# the usage text USAGE (the text --help prints): its first paragraph, after
# "Usage:", is the synopsis; indented lines stay as they are, the rest is
# filled text.
#
# Usage: cmake -DIN=page.1.in -DOUT=page.1 -DVERSION=1.0.0 [-DUSAGE=usage.txt] -P ManPage.cmake
cmake_minimum_required(VERSION 3.25)

# Escapes a line of plain text for roff: backslashes, a leading control
# character, and a hyphen that starts a word (an option or a negative number)
# as a minus sign.
function(roff_escape var line)
  string(REPLACE "\\" "\\e" line "${line}")
  string(REGEX REPLACE "(^|[ \"(/-])-" "\\1\\\\-" line "${line}")
  # Twice: the first pass cannot see the second hyphen of "--".
  string(REGEX REPLACE "(^|[ \"(/-])-" "\\1\\\\-" line "${line}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" line "${line}")
  set(${var} "${line}" PARENT_SCOPE)
endfunction()

# Ends a block of lines kept as typed, if one is open (the synopsis is one,
# not indented).
macro(end_literal)
  if(literal)
    string(APPEND out ".fi\n")
    if(NOT in_synopsis)
      string(APPEND out ".RE\n")
    endif()
    set(literal FALSE)
  endif()
endmacro()

function(usage_to_roff var usage_file)
  file(READ "${usage_file}" text)
  # Split into a list by hand (file(STRINGS) drops the empty lines that end
  # paragraphs); semicolons stand aside meanwhile, brackets would group lines.
  if(text MATCHES "[][]")
    message(FATAL_ERROR "${usage_file}: brackets are not supported")
  endif()
  string(ASCII 1 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(GET lines 0 first)
  if(NOT first STREQUAL "Usage:")
    message(FATAL_ERROR "${usage_file} does not start with \"Usage:\"")
  endif()
  list(REMOVE_AT lines 0)
  set(out ".SH SYNOPSIS\n.nf\n")
  set(in_synopsis TRUE)
  set(literal TRUE)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      end_literal()
      if(in_synopsis)
        string(APPEND out ".SH DESCRIPTION\n")
        set(in_synopsis FALSE)
      else()
        set(pending_paragraph TRUE)
      endif()
      continue()
    endif()
    if(pending_paragraph)
      string(APPEND out ".PP\n")
      set(pending_paragraph FALSE)
    endif()
    if(line MATCHES "^  (.*)$")
      # Commands and CSV as typed: every hyphen is a minus sign.
      roff_escape(escaped "${CMAKE_MATCH_1}")
      string(REPLACE "\\-" "-" escaped "${escaped}")
      string(REPLACE "-" "\\-" escaped "${escaped}")
      if(NOT literal)
        string(APPEND out ".RS 2\n.nf\n")
        set(literal TRUE)
      endif()
    else()
      roff_escape(escaped "${line}")
      end_literal()
    endif()
    string(REPLACE "${semicolon}" ";" escaped "${escaped}")
    string(APPEND out "${escaped}\n")
  endforeach()
  end_literal()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

file(READ "${IN}" page)
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
if(DEFINED USAGE)
  usage_to_roff(usage_roff "${USAGE}")
  string(REPLACE "@USAGE@\n" "${usage_roff}" page "${page}")
endif()
if(page MATCHES "@[A-Z]+@")
  message(FATAL_ERROR "${IN}: ${CMAKE_MATCH_0} left unreplaced")
endif()
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")

# Writes the file IN as a C++ string constant NAME into the header OUT, so the
# text lives in one file that the manual page reads too.
#
# Usage: cmake -DIN=usage.txt -DOUT=Usage.h -DNAME=kRecordsUsage -P EmbedText.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${IN}" text)
if(text MATCHES "\\)text\"")
  message(FATAL_ERROR "${IN} holds the raw string's delimiter )text\"")
endif()
file(WRITE "${OUT}.tmp"
     "// Made from ${IN} by EmbedText.cmake; edit that file instead.\n"
     "#pragma once\n#include <string_view>\n\n"
     "inline constexpr std::string_view ${NAME} = R\"text(${text})text\";\n")
file(RENAME "${OUT}.tmp" "${OUT}")

# Fails when the program's code reads or writes a number through the C
# library's locale. Qt sets the process's LC_NUMERIC from the desktop, and on
# a Norwegian one strtod stops at "." and printf writes "1,5": figures in
# scripts, cases, setup files and PDFs would change with the desktop. Numbers
# go through the house helpers (TextToFloat, FormatDecimal, PrintfFloat) or
# std::from_chars / std::to_chars. Run by ctest as
# cmake -DROOT=<source tree> -P <this file>.
cmake_minimum_required(VERSION 3.25)
set(folders library calc report pdf rtf app screen platform)
# PrintfFloat itself, which holds the C locale around its one printf.
set(allowed library/text/KorText.cpp)
set(patterns
  "(^|[^A-Za-z0-9_])(strtod|strtof|strtold|atof|sscanf|fscanf|scanf|wcstod)[ \t]*\\("
  "std::sto(d|f|ld)[ \t]*\\("
  "printf[ \t]*\\([^;]*\"[^\"]*%[-+ #0-9.*]*[aAeEfFgG]"
  "std::locale::global"
  "QLocale::system[ \t]*\\("
)
set(offenders)
foreach(folder ${folders})
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(^|/)tests/")
  foreach(source ${sources})
    if(source IN_LIST allowed)
      continue()
    endif()
    foreach(pattern ${patterns})
      file(STRINGS ${ROOT}/${source} lines REGEX "${pattern}")
      foreach(line ${lines})
        string(STRIP "${line}" line)
        if(NOT line MATCHES "^//")
          list(APPEND offenders "${source}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Numbers read or written through the C library's locale (use kor::TextToFloat, "
                      "kor::PrintfFloat or std::from_chars/std::to_chars):\n  ${text}")
endif()

# The fast path's table in docs/bus.md quotes docs/costs.md: each quoted time must be the table's.
cmake_policy(SET CMP0007 NEW)
# cmake -DSOURCE=<source folder> -P fast_path_figures.cmake
file(READ ${SOURCE}/docs/costs.md costs)
file(READ ${SOURCE}/docs/bus.md page)
# Semicolons would split CMake's lists.
string(REPLACE ";" "," costs "${costs}")
# Pairs: the row of docs/costs.md (its command column), docs/bus.md's label for it.
set(rows
  "eeprom read --type 24c256 (32 KiB)" "`eeprom read --type 24c256`, 32 KiB"
  "eeprom write --type 24c256 of 32 KiB, verified" "`eeprom write --type 24c256`, 32 KiB, verified"
  "scan (0x08 to 0x77, an EEPROM, the clock, the thermometer and the expander)" "`scan`"
  "clock read" "`clock read`")
string(REPLACE "\n" ";" cost_lines "${costs}")
list(LENGTH rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET rows ${i} command)
  list(GET rows ${j} label)
  set(time "")
  foreach(line IN LISTS cost_lines)
    string(FIND "${line}" "| ${command} | fast |" at)
    if(at EQUAL 0)
      string(REPLACE "|" ";" fields "${line}")
      list(GET fields 7 time)
      string(STRIP "${time}" time)
    endif()
  endforeach()
  if(time STREQUAL "")
    message(FATAL_ERROR "docs/costs.md has no fast row for \"${command}\"")
  endif()
  string(FIND "${page}" "| ${label} | ${time} |" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "docs/bus.md does not quote ${time} for ${label}, as docs/costs.md has it")
  endif()
endforeach()

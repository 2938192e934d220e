# What the program can include: compiles the public headers together, and each internal
# header alone, with the program's include directories. The public ones must compile; each
# internal one must fail for the one reason that it is not found. Run by CTest (tests/app/CMakeLists.txt) with
#   -DCOMPILER=... -DSTANDARD=-std=c++20 -DINCLUDES=dir|dir... -DPUBLIC=h|h... -DINTERNAL=h|h...
#   -DWORK=<a folder for the probes>
cmake_minimum_required(VERSION 3.25)
foreach(list INCLUDES PUBLIC INTERNAL)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(flags ${STANDARD} -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

# Compiles a source that includes each of `headers`; sets status and errors in the caller.
function(probe name headers)
  set(source "")
  foreach(header IN LISTS headers)
    string(APPEND source "#include \"${header}\"\n")
  endforeach()
  file(WRITE ${WORK}/${name}.cpp "${source}")
  execute_process(COMMAND ${COMPILER} ${flags} ${WORK}/${name}.cpp
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  set(status "${status}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

set(failures "")
probe(public "${PUBLIC}")
if(NOT status EQUAL 0)
  string(APPEND failures "the public headers do not compile:\n${errors}\n")
endif()
foreach(header IN LISTS INTERNAL)
  string(MAKE_C_IDENTIFIER ${header} name)
  probe(${name} ${header})
  string(REPLACE "." "\\." pattern ${header})
  if(status EQUAL 0)
    string(APPEND failures "internal ${header} is within the program's reach\n")
  elseif(NOT errors MATCHES "${pattern}'?:? (No such file|file not found)")
    string(APPEND failures "internal ${header} failed otherwise than not found:\n${errors}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH PUBLIC public_count)
list(LENGTH INTERNAL internal_count)
message(STATUS "${public_count} public headers compile, ${internal_count} internal ones not found")

# Installs the build into a fresh folder and runs the installed i2c-bench with --sim, with no
# library search path of its own: it must find the simulated adapter in its private folder.
# Usage: cmake -DBUILD=<build folder> -DPREFIX=<install folder> -P installed_test.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(file bin/i2c-bench bin/i2c-clocktest lib/i2c-bench/sim/libftd2xx.so)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# Never where the library search looks, where it would shadow the vendor's library.
file(GLOB_RECURSE libraries RELATIVE ${PREFIX} ${PREFIX}/*libftd2xx*)
foreach(library ${libraries})
  if(NOT library MATCHES "^lib/i2c-bench/(sim|ftdi)/libftd2xx.so$")
    message(FATAL_ERROR "an adapter library outside the private folder: ${library}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=I2CSIM_LOG
                        --unset=I2CSIM_FAULT --unset=I2CSIM_ADAPTER --unset=I2CSIM_BITBANG_FACTOR
                        ${PREFIX}/bin/i2c-bench --sim --verbose --sim-devices pcf8583@0xA0
                        scan 0x50 0x50
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected_err "adapter library: ${PREFIX}/lib/i2c-bench/sim/libftd2xx.so\n\
adapter: 0, serial number \"SIM00000\", Simulated bit-bang adapter\n\
path: fast (synchronous bit-bang: whole transactions in a few library calls)\n\
bus: 100 kHz timing, 16 pin updates per baud unit assumed (the fastest of the range), 13,274 baud\n")
if(NOT result EQUAL 0 OR NOT out MATCHES "\n50: 50\n" OR NOT err STREQUAL expected_err)
  message(FATAL_ERROR "the installed i2c-bench --sim: exit ${result}\n${out}${err}")
endif()
message(STATUS "installed in ${PREFIX}; i2c-bench --sim found ${PREFIX}/lib/i2c-bench/sim")

# Builds the Debian package from the build folder with CPack, checks its control fields and
# its files, unpacks it with dpkg -x into a fresh root and runs the unpacked programs from
# there: i2c-bench --sim must find the simulated adapter in /usr/lib/i2c-bench of that root,
# with no library search path. Leaves the package as OUT/i2c-bench.deb for the lintian test.
# Usage: cmake -DBUILD=<build folder> -DOUT=<scratch folder> -DCPACK=<cpack>
#              -DDPKG_DEB=<dpkg-deb> -P package_test.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${OUT}/cpack
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB packages ${OUT}/cpack/*.deb)
list(LENGTH packages count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack: exit ${result}, packages: ${packages}\n${out}${err}")
endif()
set(deb ${OUT}/i2c-bench.deb)
file(RENAME ${packages} ${deb})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: exit ${result}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# The control fields: the dependencies are dpkg-shlibdeps', from the binaries' imports (every
# program here needs the C library).
run(${DPKG_DEB} -f ${deb} Package Version Architecture Depends Section Maintainer)
message(STATUS "control fields:\n${out}")
if(NOT out MATCHES "Package: i2c-bench\n" OR NOT out MATCHES "Depends: [^\n]*libc6 \\(>= [0-9]")
  message(FATAL_ERROR "unexpected control fields:\n${out}")
endif()
string(REGEX MATCH "Version: ([^\n]*)" _ "${out}")
set(version ${CMAKE_MATCH_1})

# The files, where a Debian system expects them.
run(${DPKG_DEB} --contents ${deb})
set(listing "${out}")
foreach(file
        ./usr/bin/i2c-bench
        ./usr/bin/i2c-clocktest
        ./usr/lib/i2c-bench/sim/libftd2xx.so
        ./usr/lib/udev/rules.d/60-i2c-adapter.rules
        ./usr/share/man/man1/i2c-bench.1.gz
        ./usr/share/man/man1/i2c-clocktest.1.gz
        ./usr/share/bash-completion/completions/i2c-bench
        ./usr/share/doc/i2c-bench/copyright
        ./usr/share/doc/i2c-bench/changelog.gz
        ./usr/share/doc/i2c-bench/README.md
        ./usr/share/doc/i2c-bench/docs/simulator.md
        ./usr/share/doc/i2c-bench/docs/clock-read.svg)
  string(FIND "${listing}" " ${file}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not in the package: ${file}\n${listing}")
  endif()
endforeach()
# Never where the library search looks, where it would shadow the vendor's library.
string(REGEX MATCHALL "[^ \n]*libftd2xx[^\n]*" libraries "${listing}")
foreach(library ${libraries})
  if(NOT library MATCHES "^./usr/lib/i2c-bench/(sim|ftdi)/libftd2xx.so$")
    message(FATAL_ERROR "an adapter library outside /usr/lib/i2c-bench: ${library}")
  endif()
endforeach()

# Unpacked into a fresh root, run from there.
set(root ${OUT}/root)
run(dpkg -x ${deb} ${root})
set(clean_env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=I2CSIM_LOG
              --unset=I2CSIM_FAULT --unset=I2CSIM_ADAPTER --unset=I2CSIM_DEVICES)
run(${clean_env} ${root}/usr/bin/i2c-bench --version)
if(NOT out STREQUAL "i2c-bench ${version}\n")
  message(FATAL_ERROR "i2c-bench --version says \"${out}\"; the package's version is ${version}")
endif()
run(${clean_env} ${root}/usr/bin/i2c-bench --sim --verbose --sim-devices pcf8583@0xA0,ds1621@0x90
    scan)
set(expected_err "adapter library: ${root}/usr/lib/i2c-bench/sim/libftd2xx.so\n\
adapter: 0, serial number \"SIM00000\", Simulated bit-bang adapter\n\
path: fast (synchronous bit-bang: whole transactions in a few library calls)\n\
bus: 100 kHz timing, 16 pin updates per baud unit assumed (the fastest of the range), 13,274 baud\n")
if(NOT out MATCHES "\n40: [ -]*48 [ -]*\n50: 50 " OR NOT err STREQUAL expected_err)
  message(FATAL_ERROR "the unpacked i2c-bench --sim scan:\n${out}${err}")
endif()
# The clock test finds its adapter library by name, here the unpacked simulated one; with no
# device on the bus it reports the failed read and waits for a key (the end of input).
run(${clean_env} LD_LIBRARY_PATH=${root}/usr/lib/i2c-bench/sim I2CSIM_DEVICES=
    ${root}/usr/bin/i2c-clocktest INPUT_FILE /dev/null)
if(NOT out MATCHES "^Initialisation : 1\nEcriture : 1\nErreur lors de la lecture\n")
  message(FATAL_ERROR "the unpacked i2c-clocktest:\n${out}")
endif()
message(STATUS "i2c-bench ${version}: built, unpacked in ${root}; i2c-bench --sim scan ran from it")

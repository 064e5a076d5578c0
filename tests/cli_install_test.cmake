# Installs the build into a scratch prefix, moves the prefix elsewhere (an
# install holds no absolute path), and checks its layout: the command in bin/,
# the module, the decoder and the loadable libraries in the private folder,
# the frei0r plug-in where frei0r hosts look, the man page and the package's
# documents. Then the moved command must find the module, the OpenImageIO
# library and the decoder (with its own OpenImageIO library under sanitizers),
# the moved frei0r plug-in, in ffmpeg, the module, and so must the moved
# OpenFX bundle in our test host.
file(REMOVE_RECURSE ${PREFIX} ${PREFIX}-moved)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${status}")
endif()
file(RENAME ${PREFIX} ${PREFIX}-moved)
set(root ${PREFIX}-moved)

string(REPLACE "," ";" PRIVATE_NAMES "${PRIVATE_NAMES}")
set(expected ${BINDIR}/solvane ${FREI0R_DIR}/${FREI0R_NAME} ${OFX_BINARY} share/man/man1/solvane.1.gz
             share/doc/solvane/copyright share/doc/solvane/changelog.gz)
foreach(name ${PRIVATE_NAMES})
  list(APPEND expected ${PRIVATE_DIR}/${name})
endforeach()
foreach(file ${expected})
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "${file} is not installed under the prefix")
  endif()
endforeach()
# bin/ holds the command alone: what it loads is no command of its own.
file(GLOB in_bin RELATIVE ${root}/${BINDIR} ${root}/${BINDIR}/*)
if(NOT in_bin STREQUAL "solvane")
  message(FATAL_ERROR "${BINDIR}/ holds more than the command: ${in_bin}")
endif()

execute_process(COMMAND ${root}/${BINDIR}/solvane about RESULT_VARIABLE status
                OUTPUT_VARIABLE about ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT about MATCHES "Solvane")
  message(FATAL_ERROR "the installed command failed (${status}): ${error}")
endif()
# JPEG is written through the OpenImageIO library, and read back through the
# decoder process and its library.
execute_process(COMMAND ${root}/${BINDIR}/solvane render ${EXAMPLE} ${root}/rays.jpg
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT EXISTS ${root}/rays.jpg)
  message(FATAL_ERROR "the installed command wrote no JPEG (${status}): ${error}")
endif()
execute_process(COMMAND ${root}/${BINDIR}/solvane render ${root}/rays.jpg ${root}/again.png
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT EXISTS ${root}/again.png)
  message(FATAL_ERROR "the installed command read no JPEG (${status}): ${error}")
endif()

# A sanitized plug-in needs its runtime preloaded into ffmpeg, and ffmpeg's own
# leaks are not ours.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SOLVANE_MODULE
                        FREI0R_PATH=${root}/${FREI0R_DIR} LD_PRELOAD=${PRELOAD}
                        ASAN_OPTIONS=detect_leaks=0
                        ffmpeg -nostdin -v error -f lavfi -i color=c=white:s=32x16 -frames:v 1
                        -vf format=rgba,frei0r=filter_name=solvane -f null -
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT error STREQUAL "")
  message(FATAL_ERROR "the installed frei0r plug-in failed in ffmpeg (${status}): ${error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SOLVANE_MODULE
                        SOLVANE_TEST_OFX_BINARY=${root}/${OFX_BINARY}
                        ${OFX_HOST} --gtest_filter=Hosts/*MLT8bits*
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed OpenFX bundle failed in the test host (${status}): ${output}${error}")
endif()
file(REMOVE_RECURSE ${root})

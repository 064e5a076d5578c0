# Installs the build into a scratch prefix and runs the installed command,
# which must find the module, the OpenImageIO library and the decoder (with
# its own OpenImageIO library under sanitizers) installed beside it, and the
# installed frei0r plug-in in ffmpeg, which must find the module.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "install failed: ${status}")
endif()
string(REPLACE "," ";" DECODER_NAMES "${DECODER_NAMES}")
foreach(file solvane ${MODULE_NAME} ${OPENIMAGEIO_NAME} ${DECODER_NAMES})
  if(NOT EXISTS ${PREFIX}/${BINDIR}/${file})
    message(FATAL_ERROR "${file} is not installed in ${PREFIX}/${BINDIR}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/${BINDIR}/solvane about RESULT_VARIABLE status
                OUTPUT_VARIABLE about ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT about MATCHES "Solvane")
  message(FATAL_ERROR "the installed command failed (${status}): ${error}")
endif()
# JPEG goes through the OpenImageIO library.
execute_process(COMMAND ${PREFIX}/${BINDIR}/solvane render ${EXAMPLE} ${PREFIX}/rays.jpg
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT EXISTS ${PREFIX}/rays.jpg)
  message(FATAL_ERROR "the installed command wrote no JPEG (${status}): ${error}")
endif()
if(NOT EXISTS ${PREFIX}/${FREI0R_DIR}/${FREI0R_NAME})
  message(FATAL_ERROR "${FREI0R_NAME} is not installed in ${PREFIX}/${FREI0R_DIR}")
endif()
# A sanitized plug-in needs its runtime preloaded into ffmpeg, and ffmpeg's own
# leaks are not ours.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SOLVANE_MODULE
                        FREI0R_PATH=${PREFIX}/${FREI0R_DIR} LD_PRELOAD=${PRELOAD}
                        ASAN_OPTIONS=detect_leaks=0
                        ffmpeg -nostdin -v error -f lavfi -i color=c=white:s=32x16 -frames:v 1
                        -vf format=rgba,frei0r=filter_name=solvane -f null -
                RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT error STREQUAL "")
  message(FATAL_ERROR "the installed frei0r plug-in failed in ffmpeg (${status}): ${error}")
endif()
file(REMOVE_RECURSE ${PREFIX})

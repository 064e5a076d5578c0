# Installs the build into a scratch prefix and runs the installed command,
# which must find the module, the OpenImageIO library and the decoder (with
# its own OpenImageIO library under sanitizers) installed beside it.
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
file(REMOVE_RECURSE ${PREFIX})

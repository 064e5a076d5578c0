# Fails unless the module's dynamic symbol table defines MainEntry and nothing
# else. Run as: cmake -DNM=nm -DMODULE=path -P module_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX REPLACE "[^\n]* [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
if(NOT names STREQUAL "MainEntry")
  message(FATAL_ERROR "Solvane.so must export MainEntry alone; it defines:\n${symbols}")
endif()
message(STATUS "Solvane.so exports MainEntry alone")

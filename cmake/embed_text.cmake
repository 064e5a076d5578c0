# Writes a C++ source defining `std::string NAME()` that returns the bytes of
# INPUT, so that a text file ships inside the program.
# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=Function -DHEADER=header.h -P embed_text.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.new
  "// Generated from ${INPUT} by embed_text.cmake.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace cli {\n\n"
  "std::string ${NAME}() {\n"
  "  static const char kBytes[] = {${bytes}};\n"
  "  return std::string(kBytes, ${size});\n"
  "}\n\n"
  "}  // namespace cli\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})

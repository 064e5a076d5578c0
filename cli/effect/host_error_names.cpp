/*
 * Turns a host error code into message text, pairing a known code's name with its number and
 * giving the number alone when the switch has no name for it.
 */
#include "host_error_names.h"

namespace cli {
namespace {

const char* NameOf(PF_Err err) {
  switch (err) {
    case PF_Err_OUT_OF_MEMORY:
      return "out of memory";
    case PF_Err_INTERNAL_STRUCT_DAMAGED:
      return "internal structure damaged";
    case PF_Err_INVALID_INDEX:
      return "invalid index";
    case PF_Err_UNRECOGNIZED_PARAM_TYPE:
      return "unrecognized parameter type";
    case PF_Err_INVALID_CALLBACK:
      return "invalid callback";
    case PF_Err_BAD_CALLBACK_PARAM:
      return "bad callback parameter";
    case PF_Interrupt_CANCEL:
      return "interrupted";
    case PF_Err_CANNOT_PARSE_KEYFRAME_TEXT:
      return "cannot parse keyframe text";
    default:
      // Null makes DescribeHostError leave the name out; a std::string must not be built from it.
      return nullptr;
  }
}

}  // namespace

std::string DescribeHostError(PF_Err err) {
  const std::string code = "error " + std::to_string(err);
  const char* name = NameOf(err);
  return name ? std::string(name) + " (" + code + ")" : code;
}

}  // namespace cli

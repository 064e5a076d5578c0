// JSON text as the preview page reads it.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The text as a JSON string, quotes included.
std::string JsonString(std::string_view text);
// Whole numbers and 16.16 values print exactly, in their shortest form.
std::string JsonNumber(double value);
// "name":value, the value already JSON.
std::string JsonField(const char* name, const std::string& value);

}  // namespace cli

// Splits a command line into positional arguments and options, against the
// table of options the command knows. Options are written `--name VALUE`,
// `--name=VALUE` or, for a switch, `--name`; `--` ends the options.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct OptionDefinition {
  std::string name;  // without the leading dashes
  bool takesValue;
  bool repeatable;  // keyframes: the option may be given more than once
};

struct GivenOption {
  std::string name;
  std::string value;  // empty for a switch
};

class ParsedArguments {
 public:
  std::vector<std::string> positionals;
  std::vector<GivenOption> options;  // in command-line order

  bool Has(std::string_view name) const;
  std::optional<std::string> Value(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
};

// Throws a usage error for an unknown option, a missing value, a value given
// to a switch, or an option that is not repeatable given twice. `-h` is
// `--help`.
ParsedArguments ParseArguments(std::span<const std::string> args,
                               std::span<const OptionDefinition> known);

// The value of `--name` or `--name=...` in a command line not yet parsed, for
// the options that decide what the rest of the command line may contain.
std::optional<std::string> PeekOption(std::span<const std::string> args, std::string_view name);

}  // namespace cli

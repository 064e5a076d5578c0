/*
 * Turns command-line words into positionals and name/value options in a single left-to-right pass.
 * ParseArguments looks each option up in the caller's table, which decides whether it consumes a
 * value and may recur, and throws a usage error at the first word that doesn't fit. The
 * ParsedArguments queries then search the collected options linearly. PeekOption works on the raw
 * words without a table and never reports a usage error, so it can run before the table is
 * settled.
 */
#include "arguments.h"

#include <algorithm>

#include "command_error.h"
#include "quoted_text.h"

namespace cli {
namespace {

const OptionDefinition* Find(std::span<const OptionDefinition> known, std::string_view name) {
  const auto found =
      std::find_if(known.begin(), known.end(),
                   [&](const OptionDefinition& definition) { return definition.name == name; });
  return found == known.end() ? nullptr : &*found;
}

// A lone "-" is a positional, not an option.
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

}  // namespace

bool ParsedArguments::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const GivenOption& option) { return option.name == name; });
}

// The first occurrence wins. A switch that was given yields an empty string, an absent option
// nullopt.
std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
  for (const GivenOption& option : options) {
    if (option.name == name) return option.value;
  }
  return std::nullopt;
}

std::vector<std::string> ParsedArguments::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const GivenOption& option : options) {
    if (option.name == name) values.push_back(option.value);
  }
  return values;
}

ParsedArguments ParseArguments(std::span<const std::string> args,
                               std::span<const OptionDefinition> known) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || !IsOption(arg)) {
      parsed.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg != "-h" && !arg.starts_with("--")) throw UsageError("unknown option " + Shown(arg));
    std::string name = arg == "-h" ? "help" : arg.substr(2);
    std::optional<std::string> inlineValue;
    // Only the first '=' splits, so "--a=b=c" is the option a with value "b=c", and "--a=" gives
    // an empty value rather than a missing one.
    if (const std::size_t equals = name.find('='); equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionDefinition* definition = Find(known, name);
    if (!definition) {
      // Looks again without any '@' suffix, so that a switch written like a keyframe gets a more
      // helpful message than "unknown option".
      const OptionDefinition* keyed = Find(known, name.substr(0, name.find('@')));
      if (keyed && !keyed->takesValue) {
        throw UsageError("--" + keyed->name +
                         " is a switch: it takes no value and cannot be keyframed");
      }
      throw UsageError("unknown option " + Shown("--" + name));
    }
    std::string value;
    if (definition->takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        // The next word is taken as it stands, even with a leading dash, so a value such as -5
        // works here although it would be rejected on its own.
        value = args[++i];
      } else {
        throw UsageError(Shown("--" + name) + " needs a value");
      }
    } else if (inlineValue) {
      throw UsageError(Shown("--" + name) + " takes no value");
    }
    if (!definition->repeatable && parsed.Has(name))
      throw UsageError(Shown("--" + name) + " is given twice");
    parsed.options.push_back({std::move(name), std::move(value)});
  }
  return parsed;
}

std::optional<std::string> PeekOption(std::span<const std::string> args, std::string_view name) {
  const std::string flag = "--" + std::string(name);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (args[i] == flag && i + 1 < args.size()) return args[i + 1];
    // Including the '=' keeps a longer option that merely begins with this name from matching.
    if (args[i].starts_with(flag + "=")) return args[i].substr(flag.size() + 1);
  }
  return std::nullopt;
}

}  // namespace cli

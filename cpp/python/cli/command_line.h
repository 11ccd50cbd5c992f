// The command line of `__main__`: a small parser over a fixed command tree (`plugin path
// [NAME]`, `plugin marketplace path`, `skill path [NAME]`), with help and version output and
// usage errors in one layout. Plain C++: the caller reads the arguments and writes the texts.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace bq::python {

// What the installed files are looked up for.
enum class PluginTarget { kPlugin, kMarketplace, kSkill };

// The outcome of parsing: either a target to locate (with the NAME given, if any), or a text
// to write with the exit status it ends in (help and version on stdout with 0, everything
// else on stderr with 2).
struct ParsedCommand {
  std::optional<PluginTarget> target;
  std::optional<std::string> name;
  std::string text;
  bool to_stdout = false;
  int status = 0;
};

// Parses `arguments` (the first is the program's name, whose last path component the texts
// show).
ParsedCommand parse_command_line(std::span<const std::string> arguments);

// A usage error of the program itself (not of the parser), laid out as the parser's errors
// against the top-level command.
ParsedCommand command_usage_error(std::span<const std::string> arguments,
                                  const std::string& message);

}  // namespace bq::python

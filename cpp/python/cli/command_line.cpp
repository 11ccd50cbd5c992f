/*
 * Turns the argument list into a ParsedCommand by walking a fixed tree of commands. Each word that
 * names a subcommand adds a node to a CommandPath, and the node at its end decides what the next
 * word may be. The usage, help and error texts are built from the same path, so they describe the
 * command reached so far. A help flag, a version flag or an error ends the walk at once with a
 * text; a target comes back only when the walk ends on a command without subcommands. The tree is
 * constant, so calls share no changing state.
 */
#include "python/cli/command_line.h"

#include <algorithm>
#include <vector>

namespace bq::python {
namespace {

// A node of the tree. One with subcommands takes the next word as a subcommand; one without is a
// leaf and must carry a target, since the parser's last step returns that target with no text
// beside it. The pointers to children do not own them.
struct CliCommand {
  const char* name = nullptr;
  const char* about = nullptr;  // none for the top-level command
  std::vector<const CliCommand*> subcommands = {};
  // The optional positional NAME, with its help; nullptr for commands without it.
  const char* name_help = nullptr;
  std::optional<PluginTarget> target = std::nullopt;
};

// The single value accepted for NAME, also quoted as the possible value in the help and in the
// error for another one.
constexpr const char* kOnlyName = "brevanquist";
constexpr const char* kHelpAbout = "Print this message or the help of the given subcommand(s)";

// The nodes point at each other, so children are defined before their parents, and all are
// function statics whose addresses stay valid until the program ends.
const CliCommand& command_tree() {
  static const CliCommand plugin_path{
      .name = "path",
      .about = "Print the absolute directory path of the installed `brevanquist` plugin",
      .name_help = "Select one plugin instead of the default",
      .target = PluginTarget::kPlugin};
  static const CliCommand marketplace_path{
      .name = "path",
      .about = "Print the absolute directory path of the installed plugin marketplace",
      .target = PluginTarget::kMarketplace};
  static const CliCommand marketplace{
      .name = "marketplace",
      .about = "Discover the plugin marketplace that lists the bundled plugin",
      .subcommands = {&marketplace_path}};
  static const CliCommand plugin{.name = "plugin",
                                 .about = "Discover the bundled agent plugin",
                                 .subcommands = {&plugin_path, &marketplace}};
  static const CliCommand skill_path{
      .name = "path",
      .about = "Print the absolute path of the skills parent directory for `gh skill install`",
      .name_help = "Select one skill directory instead of the skills parent",
      .target = PluginTarget::kSkill};
  static const CliCommand skill{
      .name = "skill", .about = "Discover bundled agent skills", .subcommands = {&skill_path}};
  // The root has no about, so its help starts with the usage line. Its name appears only in the
  // version text and where the first argument is missing or empty.
  static const CliCommand root{.name = "Cli", .subcommands = {&plugin, &skill}};
  return root;
}

// Printed after the root's name, not the program's: `--version` writes "Cli 2.9.0".
constexpr const char* kCliVersion = "2.9.0";

// The name the texts show for the program: the last component of the first argument.
std::string program_name(std::span<const std::string> arguments) {
  if (arguments.empty() || arguments.front().empty()) return command_tree().name;
  const std::string& path = arguments.front();
  const std::size_t slash = path.find_last_of('/');
  // "/usr/bin/tool" gives "tool". A path that ends in a slash leaves nothing after it, and the
  // whole path is shown instead.
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? path : name;
}

// The commands from the top to the current one.
using CommandPath = std::vector<const CliCommand*>;

std::string usage_line(const std::string& program, const CommandPath& path) {
  std::string usage = "Usage: " + program;
  // Starts at 1 because entry 0 is the root, for which the program name stands. With program "bq"
  // and the path root, plugin, path the line is "Usage: bq plugin path [NAME]".
  for (std::size_t k = 1; k < path.size(); ++k) usage += std::string(" ") + path[k]->name;
  const CliCommand& command = *path.back();
  if (!command.subcommands.empty()) usage += " <COMMAND>";
  if (command.name_help != nullptr) usage += " [NAME]";
  return usage;
}

// "  name  about" rows, the abouts aligned.
std::string help_rows(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::size_t width = 0;
  for (const auto& entry : entries) width = std::max(width, entry.first.size());
  std::string text;
  for (const auto& [left, right] : entries) {
    // The subtraction cannot wrap, as width is the longest left column. With "plugin" as the
    // longest (6), "skill" (5) is followed by 6 - 5 + 2 = 3 spaces.
    text += "  " + left + std::string(width - left.size() + 2, ' ') + right + "\n";
  }
  return text;
}

std::string help_text(const std::string& program, const CommandPath& path) {
  const CliCommand& command = *path.back();
  std::string text;
  if (command.about != nullptr) text += std::string(command.about) + "\n\n";
  text += usage_line(program, path) + "\n";
  if (!command.subcommands.empty()) {
    std::vector<std::pair<std::string, std::string>> entries;
    // Each about becomes a std::string here, so every node below the root needs one; a null about
    // is allowed for the root alone.
    for (const CliCommand* sub : command.subcommands) entries.emplace_back(sub->name, sub->about);
    // `help` is not a node of the tree but a word the parser handles itself, so its row is added
    // by hand.
    entries.emplace_back("help", kHelpAbout);
    text += "\nCommands:\n" + help_rows(entries);
  }
  if (command.name_help != nullptr) {
    text += "\nArguments:\n" + help_rows({{"[NAME]", std::string(command.name_help) +
                                                         " [possible values: " + kOnlyName + "]"}});
  }
  std::vector<std::pair<std::string, std::string>> options{{"-h, --help", "Print help"}};
  // Listed only at the top level, the one place where the parser accepts the version flag.
  if (path.size() == 1) options.emplace_back("-V, --version", "Print version");
  text += "\nOptions:\n" + help_rows(options);
  return text;
}

// Leaves target empty, which tells the caller that there is a text to write and nothing to locate.
ParsedCommand written_outcome(std::string text, bool to_stdout) {
  ParsedCommand result;
  result.text = std::move(text);
  result.to_stdout = to_stdout;
  result.status = to_stdout ? 0 : 2;
  return result;
}

// "error: <message>", then the usage of the command and the hint to the help flag.
ParsedCommand parse_error(const std::string& program, const CommandPath& path,
                          const std::string& message, bool with_usage = true) {
  std::string text = "error: " + message + "\n\n";
  if (with_usage) text += usage_line(program, path) + "\n\n";
  text += "For more information, try '--help'.\n";
  return written_outcome(std::move(text), false);
}

const CliCommand* find_subcommand(const CliCommand& command, const std::string& name) {
  for (const CliCommand* sub : command.subcommands) {
    if (name == sub->name) return sub;
  }
  return nullptr;
}

// `help [COMMAND]...`: the help of the named command below `path`.
ParsedCommand help_of(const std::string& program, CommandPath path,
                      std::span<const std::string> names) {
  // The path is this function's own copy. With no names the help is that of the path as given; an
  // unknown name is reported with the usage of the last command found, so `help plugin x` shows
  // the usage of `plugin`.
  for (const std::string& name : names) {
    const CliCommand* sub = find_subcommand(*path.back(), name);
    if (sub == nullptr) return parse_error(program, path, "unrecognized subcommand '" + name + "'");
    path.push_back(sub);
  }
  return written_outcome(help_text(program, path), true);
}

}  // namespace

ParsedCommand parse_command_line(std::span<const std::string> arguments) {
  const std::string program = program_name(arguments);
  CommandPath path{&command_tree()};
  std::optional<std::string> name;
  bool options_ended = false;
  // Taking subspan(1) of an empty span would be undefined, hence the separate case.
  const std::span<const std::string> rest = arguments.empty() ? arguments : arguments.subspan(1);
  for (std::size_t k = 0; k < rest.size(); ++k) {
    const std::string& argument = rest[k];
    const CliCommand& command = *path.back();
    // A lone "-" is an ordinary word, and so is everything after the first "--".
    if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      if (argument == "--") {
        options_ended = true;
        continue;
      }
      if (argument == "-h" || argument == "--help")
        return written_outcome(help_text(program, path), true);
      if (path.size() == 1 && (argument == "-V" || argument == "--version")) {
        return written_outcome(std::string(command_tree().name) + " " + kCliVersion + "\n", true);
      }
      return parse_error(program, path, "unexpected argument '" + argument + "' found");
    }
    if (!command.subcommands.empty()) {
      // All the words left go to help_of as command names, without the option checks above.
      if (argument == "help") return help_of(program, path, rest.subspan(k + 1));
      const CliCommand* sub = find_subcommand(command, argument);
      if (sub == nullptr) {
        return parse_error(program, path, "unrecognized subcommand '" + argument + "'");
      }
      path.push_back(sub);
      continue;
    }
    // Reached on a leaf only: it refuses a word where the command takes no NAME, and a second word
    // where it does.
    if (command.name_help == nullptr || name) {
      return parse_error(program, path, "unexpected argument '" + argument + "' found");
    }
    if (argument != kOnlyName) {
      return parse_error(
          program, path,
          "invalid value '" + argument + "' for '[NAME]'\n  [possible values: " + kOnlyName + "]",
          false);
    }
    name = argument;
  }
  const CliCommand& command = *path.back();
  // The words ran out on a command that needs a subcommand: its help is the answer, but on stderr
  // with status 2.
  if (!command.subcommands.empty()) return written_outcome(help_text(program, path), false);
  ParsedCommand result;
  result.target = command.target;
  result.name = std::move(name);
  return result;
}

ParsedCommand command_usage_error(std::span<const std::string> arguments,
                                  const std::string& message) {
  return parse_error(program_name(arguments), CommandPath{&command_tree()}, message);
}

}  // namespace bq::python

// The module function `__main__`: the command line that prints where the agent plugin, skill
// and marketplace files shipped inside the package are installed. It reads `sys.argv`, writes
// only through `sys.stdout`, `sys.stderr` and `print`, and returns the exit status.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python/cli/command_line.h"

namespace bq::python {
namespace {

using binding::Ref;

// sys.argv as texts: a str is refused, anything else must be a sequence of str.
std::optional<std::vector<std::string>> command_line_arguments() {
  Ref sys = Ref::steal(PyImport_ImportModule("sys"));
  Ref argv = sys ? Ref::steal(PyObject_GetAttrString(sys.get(), "argv")) : Ref();
  if (!argv) return std::nullopt;
  Ref items = binding::sequence_items(argv.get());
  if (!items) return std::nullopt;
  std::vector<std::string> arguments;
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()); ++k) {
    std::optional<std::string> text =
        binding::extract_text(PySequence_Fast_GET_ITEM(items.get(), k));
    if (!text) return std::nullopt;
    arguments.push_back(std::move(*text));
  }
  return arguments;
}

// Writes the whole text to sys.stdout or sys.stderr in one call.
bool write_to_stream(const char* stream_name, const std::string& text) {
  Ref sys = Ref::steal(PyImport_ImportModule("sys"));
  Ref stream = sys ? Ref::steal(PyObject_GetAttrString(sys.get(), stream_name)) : Ref();
  if (!stream) return false;
  Ref content = Ref::steal(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!content) return false;
  Ref write = Ref::steal(PyObject_GetAttrString(stream.get(), "write"));
  return write && static_cast<bool>(Ref::steal(PyObject_CallOneArg(write.get(), content.get())));
}

PyObject* finish_command(const ParsedCommand& outcome) {
  if (!write_to_stream(outcome.to_stdout ? "stdout" : "stderr", outcome.text)) return nullptr;
  return PyLong_FromLong(outcome.status);
}

// The package's own file, as a file-system path; nullopt with the Python error set.
std::optional<std::string> package_file() {
  Ref package = Ref::steal(PyImport_ImportModule("brevanquist"));
  Ref file = package ? Ref::steal(PyObject_GetAttrString(package.get(), "__file__")) : Ref();
  if (!file) return std::nullopt;
  PyObject* encoded = nullptr;
  if (!PyUnicode_FSConverter(file.get(), &encoded)) return std::nullopt;
  Ref bytes = Ref::steal(encoded);
  return std::string(PyBytes_AS_STRING(bytes.get()),
                     static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
}

// `path` joined to `base`: an absolute path replaces the base.
std::string joined_path(const std::string& base, const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  if (base.empty() || base.back() == '/') return base + path;
  return base + "/" + path;
}

// Whether some path, joined to `base`, is not an existing regular file (symbolic links
// followed); a path that cannot be examined counts as missing.
bool plugin_files_missing(std::span<const char* const> paths, const std::string& base) {
  for (const char* path : paths) {
    struct stat status {};
    if (stat(joined_path(base, path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return true;
    }
  }
  return false;
}

constexpr const char* kPluginFiles[] = {"plugins/brevanquist/plugin.json",
                                        "plugins/brevanquist/skills/brevanquist/SKILL.md"};
constexpr const char* kSkillFiles[] = {"plugins/brevanquist/skills/brevanquist/SKILL.md"};
constexpr const char* kMarketplaceFiles[] = {".claude-plugin/marketplace.json"};

std::span<const char* const> required_files(PluginTarget target) {
  switch (target) {
    case PluginTarget::kPlugin:
      return kPluginFiles;
    case PluginTarget::kSkill:
      return kSkillFiles;
    case PluginTarget::kMarketplace:
      return kMarketplaceFiles;
  }
  return {};
}

std::string printed_directory(const std::string& package_dir, const ParsedCommand& command) {
  switch (*command.target) {
    case PluginTarget::kPlugin:
      return joined_path(package_dir, "plugins/brevanquist");
    case PluginTarget::kMarketplace:
      return package_dir;
    case PluginTarget::kSkill: {
      std::string skills = joined_path(package_dir, "plugins/brevanquist/skills");
      return command.name ? joined_path(skills, *command.name) : skills;
    }
  }
  return package_dir;
}

// Prints the path with `print`: its bytes as UTF-8, or by the file-system decoding when they
// are not valid UTF-8.
bool print_path(const std::string& path) {
  Ref text =
      Ref::steal(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "strict"));
  if (!text) {
    PyErr_Clear();
    text = Ref::steal(
        PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
    if (!text) return false;
  }
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  Ref print = builtins ? Ref::steal(PyObject_GetAttrString(builtins.get(), "print")) : Ref();
  if (!print) return false;
  return static_cast<bool>(Ref::steal(PyObject_CallOneArg(print.get(), text.get())));
}

PyObject* command_line_main() {
  std::optional<std::vector<std::string>> arguments = command_line_arguments();
  if (!arguments) return nullptr;
  const ParsedCommand command = parse_command_line(*arguments);
  if (!command.target) return finish_command(command);
  std::optional<std::string> file = package_file();
  if (!file) return nullptr;
  char resolved[PATH_MAX];
  if (realpath(file->c_str(), resolved) == nullptr) {
    return finish_command(command_usage_error(
        *arguments, std::string("Cannot access the bundled plugin: ") + std::strerror(errno)));
  }
  // The directory holding the package's file (the root keeps its slash).
  std::string package_dir = resolved;
  const std::size_t last_slash = package_dir.find_last_of('/');
  package_dir.erase(last_slash == 0 ? 1 : last_slash);
  if (plugin_files_missing(required_files(*command.target), package_dir)) {
    return finish_command(command_usage_error(
        *arguments,
        "The bundled plugin is missing from this installation. Reinstall the same Brevanquist "
        "version in this Python environment."));
  }
  if (!print_path(printed_directory(package_dir, command))) return nullptr;
  return PyLong_FromLong(0);
}

constexpr binding::Signature kMainSignature{"__main__"};
binding::RegisterFunction main_function_record(
    "", binding::function<&command_line_main, kMainSignature>(
            "Run the Brevanquist command-line interface and return its exit status."));
binding::RegisterApiFunction main_function_api(hints::kMainModulePath,
                                               binding::describe(kMainSignature, hints::kInt));

}  // namespace
}  // namespace bq::python

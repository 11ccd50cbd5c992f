"""The command line `__main__`: it prints where the plugin, skill and marketplace files shipped
in the package are installed, and answers help, version and usage errors like a command-line
parser, writing only through sys.stdout and sys.stderr."""

import importlib.metadata
import json
import os
import pathlib
import subprocess
import sys
import sysconfig

import pytest

import brevanquist
from brevanquist import _brevanquist as ext

PACKAGE_DIR = pathlib.Path(os.path.realpath(brevanquist.__file__)).parent
MISSING = (
    "The bundled plugin is missing from this installation. Reinstall the same Brevanquist version in this Python "
    "environment."
)


def run(monkeypatch, capsys, *arguments, program="/usr/local/bin/brevanquist"):
    monkeypatch.setattr(sys, "argv", [program, *arguments])
    status = ext.__main__()
    out, err = capsys.readouterr()
    return status, out, err


@pytest.mark.parametrize(
    "arguments, printed",
    [
        (["plugin", "path"], PACKAGE_DIR / "plugins" / "brevanquist"),
        (["plugin", "path", "brevanquist"], PACKAGE_DIR / "plugins" / "brevanquist"),
        (["plugin", "marketplace", "path"], PACKAGE_DIR),
        (["skill", "path"], PACKAGE_DIR / "plugins" / "brevanquist" / "skills"),
        (["skill", "path", "brevanquist"], PACKAGE_DIR / "plugins" / "brevanquist" / "skills" / "brevanquist"),
    ],
)
def test_paths_of_the_installed_files(monkeypatch, capsys, arguments, printed):
    assert run(monkeypatch, capsys, *arguments) == (0, f"{printed}\n", "")


def test_the_shipped_files_are_in_the_package():
    assert json.loads((PACKAGE_DIR / "plugins/brevanquist/plugin.json").read_text())["name"] == "brevanquist"
    marketplace = json.loads((PACKAGE_DIR / ".claude-plugin/marketplace.json").read_text())
    assert [plugin["source"] for plugin in marketplace["plugins"]] == ["./plugins/brevanquist"]
    assert (PACKAGE_DIR / "plugins/brevanquist/skills/brevanquist/SKILL.md").read_text().startswith("---\nname: brevanquist\n")


def test_without_a_command_the_help_goes_to_stderr(monkeypatch, capsys):
    status, out, err = run(monkeypatch, capsys, program="x")
    assert (status, out) == (2, "")
    assert err.startswith("Usage: x <COMMAND>\n\nCommands:\n  plugin  Discover the bundled agent plugin\n")
    assert "  -V, --version  Print version\n" in err


@pytest.mark.parametrize(
    "arguments",
    [["plugin"], ["plugin", "marketplace"], ["skill"]],
)
def test_a_command_that_needs_a_subcommand_shows_its_help(monkeypatch, capsys, arguments):
    status, out, err = run(monkeypatch, capsys, *arguments)
    assert (status, out) == (2, "")
    assert f"Usage: brevanquist {' '.join(arguments)} <COMMAND>\n" in err
    assert "\n  help " in err


@pytest.mark.parametrize(
    "arguments, first_line, usage",
    [
        (["--help"], "Usage: brevanquist <COMMAND>", "Usage: brevanquist <COMMAND>"),
        (["help"], "Usage: brevanquist <COMMAND>", "Usage: brevanquist <COMMAND>"),
        (["plugin", "-h"], "Discover the bundled agent plugin", "Usage: brevanquist plugin <COMMAND>"),
        (
            ["help", "plugin", "path"],
            "Print the absolute directory path of the installed `brevanquist` plugin",
            "Usage: brevanquist plugin path [NAME]",
        ),
        (
            ["skill", "help", "path"],
            "Print the absolute path of the skills parent directory for `gh skill install`",
            "Usage: brevanquist skill path [NAME]",
        ),
        (
            ["plugin", "marketplace", "path", "--help"],
            "Print the absolute directory path of the installed plugin marketplace",
            "Usage: brevanquist plugin marketplace path",
        ),
    ],
)
def test_help_goes_to_stdout(monkeypatch, capsys, arguments, first_line, usage):
    status, out, err = run(monkeypatch, capsys, *arguments)
    assert (status, err) == (0, "")
    assert out.split("\n")[0] == first_line
    assert f"\n{usage}\n" in f"\n{out}"


def test_the_help_of_a_path_command_lists_the_one_name(monkeypatch, capsys):
    _, out, _ = run(monkeypatch, capsys, "plugin", "path", "--help")
    assert "  [NAME]  Select one plugin instead of the default [possible values: brevanquist]\n" in out


@pytest.mark.parametrize("flag", ["-V", "--version"])
def test_the_version(monkeypatch, capsys, flag):
    assert run(monkeypatch, capsys, flag) == (0, "Cli 2.9.0\n", "")


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["plugin", "path", "other"], "error: invalid value 'other' for '[NAME]'\n  [possible values: brevanquist]\n"),
        (["plugin", "--version"], "error: unexpected argument '--version' found\n"),
        (["nothing"], "error: unrecognized subcommand 'nothing'\n"),
        (["help", "nothing"], "error: unrecognized subcommand 'nothing'\n"),
        (["skill", "path", "brevanquist", "more"], "error: unexpected argument 'more' found\n"),
        (["plugin", "marketplace", "path", "brevanquist"], "error: unexpected argument 'brevanquist' found\n"),
    ],
)
def test_usage_errors(monkeypatch, capsys, arguments, message):
    status, out, err = run(monkeypatch, capsys, *arguments)
    assert (status, out) == (2, "")
    assert err.startswith(message)
    assert err.endswith("For more information, try '--help'.\n")


def test_a_str_argv_is_refused(monkeypatch):
    monkeypatch.setattr(sys, "argv", "brevanquist plugin path")
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`"):
        ext.__main__()


@pytest.fixture
def fake_package(monkeypatch, tmp_path):
    """A package directory holding the files that a test writes, as `brevanquist.__file__`."""
    package = tmp_path / "site" / "brevanquist"
    package.mkdir(parents=True)
    (package / "__init__.py").write_text("")
    monkeypatch.setattr(brevanquist, "__file__", str(package / "__init__.py"))

    def write(*paths):
        for path in paths:
            (package / path).parent.mkdir(parents=True, exist_ok=True)
            (package / path).write_text("{}")
        return package

    return write


SKILL = "plugins/brevanquist/skills/brevanquist/SKILL.md"


def test_a_missing_plugin_file_fails_only_the_commands_that_need_it(monkeypatch, capsys, fake_package):
    package = fake_package(SKILL, ".claude-plugin/marketplace.json")
    status, out, err = run(monkeypatch, capsys, "plugin", "path")
    assert (status, out) == (2, "")
    assert err.startswith(f"error: {MISSING}\n\nUsage: brevanquist <COMMAND>\n")
    assert run(monkeypatch, capsys, "skill", "path") == (0, f"{package}/plugins/brevanquist/skills\n", "")
    assert run(monkeypatch, capsys, "plugin", "marketplace", "path") == (0, f"{package}\n", "")


def test_the_marketplace_needs_only_its_own_file(monkeypatch, capsys, fake_package):
    fake_package("plugins/brevanquist/plugin.json", SKILL)
    status, _, err = run(monkeypatch, capsys, "plugin", "marketplace", "path")
    assert status == 2 and MISSING in err


def test_a_directory_is_not_a_file(monkeypatch, capsys, fake_package):
    package = fake_package(SKILL)
    (package / "plugins/brevanquist/plugin.json").mkdir()
    assert run(monkeypatch, capsys, "plugin", "path")[0] == 2


def test_a_package_reached_through_a_link_prints_the_resolved_path(monkeypatch, capsys, tmp_path, fake_package):
    package = fake_package("plugins/brevanquist/plugin.json", SKILL)
    link = tmp_path / "linked"
    link.symlink_to(package, target_is_directory=True)
    monkeypatch.setattr(brevanquist, "__file__", str(link / "__init__.py"))
    assert run(monkeypatch, capsys, "plugin", "path") == (0, f"{package}/plugins/brevanquist\n", "")


def test_a_package_file_that_cannot_be_resolved(monkeypatch, capsys, tmp_path):
    monkeypatch.setattr(brevanquist, "__file__", str(tmp_path / "gone" / "__init__.py"))
    status, out, err = run(monkeypatch, capsys, "plugin", "path")
    assert (status, out) == (2, "")
    assert err.startswith("error: Cannot access the bundled plugin: No such file or directory\n")


def installed_script():
    """The console command, when the imported package is the installed distribution's."""
    try:
        distribution = importlib.metadata.distribution("brevanquist")
    except importlib.metadata.PackageNotFoundError:
        return None
    installed = pathlib.Path(distribution.locate_file("brevanquist/__init__.py")).resolve()
    if installed != pathlib.Path(brevanquist.__file__).resolve():
        return None
    entry_points = {entry.name: entry.value for entry in distribution.entry_points if entry.group == "console_scripts"}
    assert entry_points == {"brevanquist": "brevanquist._brevanquist:__main__"}
    return pathlib.Path(sysconfig.get_path("scripts")) / "brevanquist"


def test_the_installed_console_command():
    script = installed_script()
    if script is None:
        pytest.skip("the package runs from the build folder, not from an installation")
    result = subprocess.run([str(script), "plugin", "path"], capture_output=True, text=True)
    assert (result.returncode, result.stdout, result.stderr) == (0, f"{PACKAGE_DIR}/plugins/brevanquist\n", "")
    result = subprocess.run([str(script)], capture_output=True, text=True)
    assert result.returncode == 2 and result.stderr.startswith("Usage: brevanquist <COMMAND>\n")


@pytest.mark.parametrize(
    "arguments, status, stream, start",
    [
        (["--help"], 0, "stdout", "Usage: python -m brevanquist <COMMAND>\n"),
        (["plugin", "path"], 0, "stdout", f"{PACKAGE_DIR}/plugins/brevanquist\n"),
        ([], 2, "stderr", "Usage: python -m brevanquist <COMMAND>\n"),
        (["plugin", "path", "other"], 2, "stderr", "error: invalid value 'other'"),
    ],
)
def test_the_module_form_runs_the_same_command_line(tmp_path, arguments, status, stream, start):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-m", "brevanquist", *arguments], capture_output=True, text=True,
                            env=env, cwd=tmp_path)
    shown, other = (result.stdout, result.stderr) if stream == "stdout" else (result.stderr, result.stdout)
    assert (result.returncode, other) == (status, "")
    assert shown.startswith(start), shown


def test_importing_the_module_form_runs_nothing():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", "import brevanquist.__main__"], capture_output=True, text=True,
                            env=env)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")

"""The package as a typed user meets it: mypy --strict and pyright in strict mode (the `basedpyright`
distribution, which bundles pyright and runs it on a node wheel) accept the examples and a model
that touches the public API end to end, and refuse every wrong call of a misuse file with the
error given beside it. The model runs; the misuse file's calls fail when they run."""

import json
import os
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

import brevanquist

ROOT = pathlib.Path(__file__).resolve().parents[2]
TYPED_USE = pathlib.Path(__file__).resolve().parent / "typed_use"
MODEL = TYPED_USE / "typed_model.py"
WRONG_CALLS = TYPED_USE / "wrong_calls.py"
ACCEPTED = [*sorted((ROOT / "examples").glob("*.py")), MODEL]
# `# refused: mypy[code] pyright[rule]`, or `# refused, runs: ...` for a line wrong only in its types.
REFUSAL = re.compile(r"# refused(?P<runs>, runs)?: mypy\[(?P<mypy>[\w-]+)\] pyright\[(?P<pyright>\w+)\]$")


def checker_environment():
    """This interpreter's path first: the package under test, installed or in the build folder."""
    package_root = str(pathlib.Path(brevanquist.__file__).parent.parent)
    path = [package_root, *filter(None, os.environ.get("PYTHONPATH", "").split(os.pathsep))]
    return dict(os.environ, PYTHONPATH=os.pathsep.join(path)), package_root


def run_mypy(files, work):
    pytest.importorskip("mypy")
    env, _ = checker_environment()
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--enable-error-code", "deprecated", "--no-error-summary",
         "--no-color-output", "--cache-dir", str(work / "mypy-cache"), *map(str, files)],
        cwd=work, env=env, capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stdout + run.stderr
    found = set()
    for line in run.stdout.splitlines():
        match = re.match(r"(.+?):(\d+): error: .*\[([\w-]+)\]$", line)
        if match:
            found.add((pathlib.Path(match[1]).name, int(match[2]), match[3]))
    return found, run.stdout


def run_pyright(files, work):
    pytest.importorskip("basedpyright")
    env, package_root = checker_environment()
    config = {
        "typeCheckingMode": "strict",
        "pythonVersion": f"{sys.version_info.major}.{sys.version_info.minor}",
        "extraPaths": [package_root],
        # `brevanquist.generation.size` is made by the extension at import: it has a stub and
        # no Python source, which pyright reports as a warning of its own.
        "reportMissingModuleSource": False,
    }
    (work / "pyrightconfig.json").write_text(json.dumps(config))
    run = subprocess.run(
        [sys.executable, "-m", "basedpyright", "--outputjson", "--pythonpath", sys.executable,
         "--project", str(work), *map(str, files)],
        cwd=work, env=env, capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stdout + run.stderr
    diagnostics = json.loads(run.stdout)["generalDiagnostics"]
    found = {(pathlib.Path(d["file"]).name, d["range"]["start"]["line"] + 1, d.get("rule", ""))
             for d in diagnostics if d["severity"] in ("error", "warning")}
    shown = "\n".join(f"{pathlib.Path(d['file']).name}:{d['range']['start']['line'] + 1}: {d['message']}"
                      for d in diagnostics)
    return found, shown


@pytest.fixture(scope="module")
def reports(tmp_path_factory):
    """Each checker run once over every file: (errors as (file, line, code), their text)."""
    work = tmp_path_factory.mktemp("typed_use")
    files = [*ACCEPTED, WRONG_CALLS]
    return {"mypy": run_mypy(files, work), "pyright": run_pyright(files, work)}


def expected_refusals():
    lines = WRONG_CALLS.read_text().splitlines()
    return {number: REFUSAL.search(line) for number, line in enumerate(lines, 1) if REFUSAL.search(line)}


@pytest.mark.parametrize("checker", ["mypy", "pyright"])
def test_the_examples_and_the_typed_model_are_accepted(reports, checker):
    found, text = reports[checker]
    accepted = {path.name for path in ACCEPTED}
    assert [error for error in sorted(found) if error[0] in accepted] == [], text


@pytest.mark.parametrize("checker", ["mypy", "pyright"])
def test_each_wrong_call_is_refused_with_its_error_and_nothing_else_is(reports, checker):
    found, text = reports[checker]
    reported = {(line, code) for name, line, code in found if name == WRONG_CALLS.name}
    expected = {(line, match[checker]) for line, match in expected_refusals().items()}
    assert len(expected) >= 30
    assert sorted(expected - reported) == [], f"not refused as expected:\n{text}"
    assert sorted({line for line, _ in reported} - {line for line, _ in expected}) == [], text


def test_the_typed_model_runs():
    run = subprocess.run([sys.executable, str(MODEL)], env=checker_environment()[0], capture_output=True,
                         text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[-1] == "knapsack ['x']"


def test_the_wrong_calls_fail_when_they_run():
    """A refused call that works would be a stub stricter than the module: each top-level line
    refused for what it does raises (a decorator line is run as the call it makes)."""
    lines = WRONG_CALLS.read_text().splitlines()
    refusals = expected_refusals()
    prelude = "\n".join(lines[:min(refusals) - 1])
    for number, match in refusals.items():
        line = lines[number - 1]
        if match["runs"] or line.startswith(" "):
            continue
        namespace: dict[str, object] = {}
        exec(compile(prelude, str(WRONG_CALLS), "exec"), namespace)
        statement = textwrap.dedent(line.removeprefix("@"))
        with pytest.raises(Exception):
            exec(compile(statement, f"{WRONG_CALLS}:{number}", "exec"), namespace)
            print(f"line {number} ran: {line}")

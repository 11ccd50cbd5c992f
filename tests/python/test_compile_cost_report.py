"""The build-cost bound of CI (scripts/compile_cost_report.py --max-seconds): a compile heavy
beside the others fails on any machine, a build on a slow machine does not fail for the
machine (also when ccache served part of it), and a log of too few measured compiles is judged
by the machine's cost a line measured on a sample of the build's own compiles, or else held to
the bound as given."""

import importlib.util
import json
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "compile_cost_report.py"


@pytest.fixture(scope="module")
def tree():
    """The library's sources, and what a line of source costs on a machine `ms_a_line` times
    the reference's cost a line of the tree."""
    spec = importlib.util.spec_from_file_location("compile_cost_report", SCRIPT)
    report = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(report)
    all_lines = sum(report.lines_of(ROOT / part) for part in ("cpp", "tests", "bench"))
    source_lines = sum(report.lines_of(ROOT / part, (".cpp",)) for part in ("cpp", "tests", "bench"))
    sources = sorted((ROOT / "cpp").rglob("*.cpp"))[:200]
    return sources, all_lines / source_lines


def compile_line(path, cpu):
    return f"{cpu:.3f} 0.0 {cpu:.3f} cpp/CMakeFiles/bq_x.dir/{path.relative_to(ROOT / 'cpp')}.o\n"


def write_log(path, sources, per_source_line, heaviest, hits=0):
    """One compile per source at the given cost a source line, the first at `heaviest` s, and
    `hits` ccache hits."""
    lines = [compile_line(sources[0], heaviest)]
    lines += [compile_line(f, per_source_line * len(f.read_bytes().splitlines())) for f in sources[1:]]
    lines += [f"0.03 0.0 0.03 cpp/CMakeFiles/bq_x.dir/hit{k}.cpp.o\n" for k in range(hits)]
    path.write_text("".join(lines))


def run_report(log):
    return subprocess.run([sys.executable, str(SCRIPT), str(log), "3", "--max-seconds", "20"],
                          capture_output=True, text=True)


@pytest.mark.parametrize("ms_a_line, heaviest, hits, fails", [
    (10.0, 19.0, 0, False),   # the reference machine, every compile within the bound
    (10.0, 25.0, 0, True),    # the reference machine, one compile over it
    (25.0, 45.0, 0, False),   # 2.5 times slower a line: 45 s is 18 reference seconds
    (25.0, 55.0, 0, True),    # ... and 55 s is 22
    (25.0, 45.0, 300, False),  # the same with most compiles served by ccache
    (5.0, 21.0, 0, True),     # a faster machine does not loosen the bound
])
def test_the_bound_follows_the_cost_a_line_of_what_was_compiled(tmp_path, tree, ms_a_line,
                                                                 heaviest, hits, fails):
    sources, lines_per_source_line = tree
    log = tmp_path / "times.log"
    write_log(log, sources, ms_a_line * lines_per_source_line / 1000, heaviest, hits)
    result = run_report(log)
    assert (result.returncode == 1) == fails, result.stdout + result.stderr
    if fails:
        assert sources[0].name in result.stderr


def test_a_log_of_few_measured_compiles_keeps_the_bound_as_given(tmp_path, tree):
    sources, lines_per_source_line = tree
    log = tmp_path / "times.log"
    write_log(log, sources[:5], 0.025 * lines_per_source_line, 25.0, hits=200)
    result = run_report(log)
    assert result.returncode == 1
    assert "more than 20.0 s" in result.stderr


SPIN = """import sys, time
end = time.process_time() + float(sys.argv[1])
while time.process_time() < end:
    pass
sys.exit(int(sys.argv[2]))
"""


@pytest.mark.parametrize("ms_a_line, heaviest, sample_fails, fails", [
    (20.0, 35.0, False, False),  # twice slower a line: 35 s is 17.5 reference seconds
    (10.0, 25.0, False, True),   # the reference machine: 25 s is over the bound
    (20.0, 35.0, True, True),    # a sample that does not compile says nothing: the bound as given
])
def test_a_log_of_few_measured_compiles_measures_the_machine_with_the_builds_own_compiles(
        tmp_path, tree, ms_a_line, heaviest, sample_fails, fails):
    sources, lines_per_source_line = tree
    build = tmp_path / "build"
    build.mkdir()
    spin = tmp_path / "spin.py"
    spin.write_text(SPIN)
    small = sorted((f for f in (ROOT / "cpp").rglob("*.cpp") if 8 <= len(f.read_bytes().splitlines()) <= 20))[:12]
    commands = []
    for k, source in enumerate(small):
        seconds = ms_a_line / 1000 * lines_per_source_line * len(source.read_bytes().splitlines())
        status = 1 if sample_fails and k == 5 else 0
        commands.append({"directory": str(build),
                         "command": f"{sys.executable} {spin} {seconds:.4f} {status} -o x.o -c {source}",
                         "file": str(source),
                         "output": f"cpp/CMakeFiles/bq_x.dir/{source.relative_to(ROOT / 'cpp')}.o"})
    (build / "compile_commands.json").write_text(json.dumps(commands))
    log = tmp_path / "times.log"
    log.write_text(f"{heaviest} 0.0 {heaviest} {compile_line(sources[0], heaviest).split()[3]} {build}\n"
                   + "".join(f"0.03 0.0 0.03 cpp/CMakeFiles/bq_x.dir/hit{k}.cpp.o {build}\n" for k in range(100)))
    result = run_report(log)
    assert (result.returncode == 1) == fails, result.stdout + result.stderr
    assert ("run again without ccache" in result.stdout) == (not sample_fails)

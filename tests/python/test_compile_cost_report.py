"""The build-cost bound of CI (scripts/compile_cost_report.py --max-seconds): a compile heavy
beside the others fails on any machine, a clean build on a slow machine does not fail for the
machine, and a log served by ccache is held to the bound as given."""

import importlib.util
import pathlib
import subprocess
import sys

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "compile_cost_report.py"


def report_module():
    spec = importlib.util.spec_from_file_location("compile_cost_report", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def write_log(path, cpus):
    path.write_text("".join(f"{cpu} 0.0 {cpu} cpp/CMakeFiles/bq_x.dir/f{k}.cpp.o\n"
                            for k, cpu in enumerate(cpus)))


def run_report(log):
    return subprocess.run([sys.executable, str(SCRIPT), str(log), "3", "--max-seconds", "20"],
                          capture_output=True, text=True)


@pytest.fixture(scope="module")
def lines():
    module = report_module()
    root = SCRIPT.parents[1]
    return sum(module.lines_of(root / part) for part in ("cpp", "tests", "bench"))


@pytest.mark.parametrize("ms_a_line, heaviest, fails", [
    (10.0, 19.0, False),   # the reference machine, every compile within the bound
    (10.0, 25.0, True),    # the reference machine, one compile over it
    (25.0, 45.0, False),   # 2.5 times slower a line: 45 s is 18 reference seconds
    (25.0, 55.0, True),    # ... and 55 s is 22
    (5.0, 21.0, True),     # a faster machine does not loosen the bound
])
def test_clean_build_bound_follows_the_cost_a_line(tmp_path, lines, ms_a_line, heaviest, fails):
    total = ms_a_line * lines / 1000
    count = 200
    rest = (total - heaviest) / (count - 1)
    log = tmp_path / "times.log"
    write_log(log, [heaviest] + [rest] * (count - 1))
    result = run_report(log)
    assert (result.returncode == 1) == fails, result.stdout + result.stderr
    if fails:
        assert "f0.cpp.o" in result.stderr


def test_a_log_served_by_ccache_keeps_the_bound_as_given(tmp_path):
    # a few real compiles among cache hits: nothing to learn about the machine from the log
    log = tmp_path / "times.log"
    write_log(log, [25.0, 3.0] + [0.03] * 198)
    result = run_report(log)
    assert result.returncode == 1
    assert "more than 20.0 s" in result.stderr

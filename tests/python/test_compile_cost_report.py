"""The build-cost bounds of CI (scripts/compile_cost_report.py): this machine is measured on the
yardstick, a fixed source whose CPU on the reference machine is written beside it, and every
figure of the build is read in the reference machine's terms. A build whose every compile costs
30% more fails on the reference machine and on a machine twice as slow, one heavy compile fails
on any machine, a sound build passes on both, and a build that ccache served is bounded by its
compiles only."""

import importlib.util
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "compile_cost_report.py"


@pytest.fixture(scope="module")
def report():
    spec = importlib.util.spec_from_file_location("compile_cost_report", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def all_lines(report):
    return sum(report.lines_of(ROOT / part) for part in ("cpp", "tests", "bench"))


def write_build(folder, report, all_lines, factor, ms_a_line, heaviest, hits=0):
    """A log of a build on a machine `factor` times the reference: 300 compiles that cost
    `ms_a_line` reference ms a line of the tree in all, the first `heaviest` reference seconds,
    and `hits` ccache hits; and the yardstick's log of that machine. Returns both paths."""
    total = ms_a_line * all_lines / 1000
    rest = (total - heaviest) / 299
    seconds = [heaviest] + [rest] * 299
    lines = [f"{cpu * factor:.3f} 0.0 {cpu * factor:.3f} cpp/CMakeFiles/bq_x.dir/f{k}.cpp.o\n"
             for k, cpu in enumerate(seconds)]
    lines += [f"0.03 0.0 0.03 cpp/CMakeFiles/bq_x.dir/hit{k}.cpp.o\n" for k in range(hits)]
    log = folder / "times.log"
    log.write_text("".join(lines))
    yardstick = folder / "yardstick.log"
    reference = report.reference_seconds()
    # the median of the compiles beside the build is the machine, whatever the quietest one took
    yardstick.write_text("".join(f"{reference * factor * share:.4f}\n" for share in (1.4, 0.8, 1.0)))
    return log, yardstick


def run_report(log, *yardsticks):
    extra = [argument for path in yardsticks for argument in ("--yardstick", str(path))]
    return subprocess.run([sys.executable, str(SCRIPT), str(log), "3", *extra, "--max-seconds", "20",
                           "--max-ms-a-line", "12"], capture_output=True, text=True)


def yardstick_line(result):
    return next(line for line in result.stdout.splitlines() if line.startswith("build yardstick: "))


@pytest.mark.parametrize("factor", [1.0, 2.0], ids=["reference-machine", "twice-as-slow"])
@pytest.mark.parametrize("ms_a_line, heaviest, fails", [
    (10.0, 15.0, None),              # a sound build
    (13.0, 19.5, "ms a line"),       # every compile 30% heavier: each within its bound, the build not
    (10.0, 25.0, "compiles took"),   # one compile heavy beside the others
])
def test_the_bounds_are_read_in_reference_terms(tmp_path, report, all_lines, factor, ms_a_line, heaviest, fails):
    log, yardstick = write_build(tmp_path, report, all_lines, factor, ms_a_line, heaviest)
    result = run_report(log, yardstick)
    assert (result.returncode == 1) == bool(fails), result.stdout + result.stderr
    if fails:
        assert fails in result.stderr
    line = yardstick_line(result)
    assert f"this machine {factor:.2f} " in line
    assert f"the build {ms_a_line:.1f} reference ms a line (bound 12)" in line
    assert f"slowest compile {heaviest:.1f} reference s (bound 20), bq_x.dir/f0.cpp.o" in line


def test_a_faster_machine_does_not_loosen_the_bounds(tmp_path, report, all_lines):
    # 12 s of CPU on a machine twice as fast is 24 s on the reference machine.
    log, yardstick = write_build(tmp_path, report, all_lines, 0.5, 10.0, 24.0)
    result = run_report(log, yardstick)
    assert result.returncode == 1 and "f0.cpp.o" in result.stderr


def test_a_build_that_ccache_served_is_bounded_by_its_compiles_alone(tmp_path, report, all_lines):
    log, yardstick = write_build(tmp_path, report, all_lines, 2.0, 13.0, 19.5, hits=300)
    result = run_report(log, yardstick)
    assert result.returncode == 0, result.stderr
    assert "the build not measured a line (ccache served 300 of 600 compiles)" in yardstick_line(result)
    log, yardstick = write_build(tmp_path, report, all_lines, 2.0, 10.0, 25.0, hits=300)
    assert run_report(log, yardstick).returncode == 1


def test_the_machine_is_the_median_of_the_yardstick_compiles_beside_the_build(tmp_path, report, all_lines):
    log, _ = write_build(tmp_path, report, all_lines, 2.0, 11.0, 15.0)
    beside = tmp_path / "beside.log"
    shares = (1.3, 2.0, 2.2, 1.9, 2.6)  # a quiet moment gave 1.3; the build's compiles saw about 2
    beside.write_text("".join(f"{report.reference_seconds() * share:.4f}\n" for share in shares))
    result = run_report(log, beside)
    assert yardstick_line(result).startswith("build yardstick: this machine 2.00 ")
    assert "the median of 5 compiles" in yardstick_line(result)
    assert "the build 11.0 reference ms a line" in yardstick_line(result) and result.returncode == 0


def test_without_the_yardstick_the_machine_is_taken_for_the_reference(tmp_path, report, all_lines):
    log, _ = write_build(tmp_path, report, all_lines, 1.5, 10.0, 15.0)  # 22.5 s of CPU here
    result = run_report(log)
    assert result.returncode == 1
    assert yardstick_line(result).startswith("build yardstick: this machine not measured (1.00);")


SPIN = """import sys, time
end = time.process_time() + float(sys.argv[1])
while time.process_time() < end:
    pass
sys.exit(int(sys.argv[2]))
"""


def test_the_yardstick_is_timed_beside_the_build_until_it_ends(tmp_path, report):
    spin = tmp_path / "spin.py"
    spin.write_text(SPIN)
    yardstick = [sys.executable, str(spin), "0.1", "0", "-o", "x.o"]
    code, timed = report.beside(str(tmp_path), yardstick, [sys.executable, str(spin), "1.0", "3"])
    assert code == 3, "the build's exit code is kept"
    assert len(timed) >= 5 and all(0.1 <= cpu < 0.5 for cpu in timed), timed
    # a build that ends at once (ccache served it) still measures the machine a few times
    code, timed = report.beside(str(tmp_path), yardstick, [sys.executable, "-c", "pass"], at_least=3)
    assert code == 0 and len(timed) == 3, timed
    failing = [sys.executable, str(spin), "0", "1", "-o", "x.o"]
    assert report.beside(str(tmp_path), failing, [sys.executable, "-c", "pass"]) == (0, None)

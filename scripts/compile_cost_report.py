#!/usr/bin/env python3
"""What a build's compiles cost, from the log of scripts/compile_timer.sh:
    compile_cost_report.py LOG [slowest N, default 15] [--max-seconds S]
the compiles and their CPU, CPU per line of C++ (the library: targets built from cpp/, the
tests: from tests/), the cost per target and the slowest compiles, a unity batch named with
its files. With --max-seconds it exits 1 when a compile took more CPU than S, naming them.
A rebuilt output counts once (its last entry): the figures are those of one clean build when
the log holds one.

S is in seconds of the reference machine, an idle one on which a clean build costs
REFERENCE_MS_A_LINE. On a slower or busier machine (a shared host lends its cores out, and the
CPU one compile takes grows with what runs beside it: 1.5-2.6 times here) every compile costs
more a line alike. The compiles this log measured (not ccache hits, whose cost is next to
nothing) give this machine's cost per line of their own sources, against the reference's for
a line of source; the bound is S times that ratio (never below S), so it finds the compile
that is heavy beside the others, not the machine. A log of fewer than MIN_MEASURED_COMPILES
such compiles (a build that ccache served, but for the files a change touched) says too little
of the machine; when one of its compiles passes S, the machine is measured directly: a sample of
the build's own compiles (compile_commands.json), spread over their sizes, is run again without
ccache, side by side as a build runs them, and their cost per line gives the ratio. Without that, the bound is S."""

import argparse
import collections
import json
import os
import pathlib
import re
import shlex
import signal
import subprocess
import sys
import tempfile

SCRIPTS = pathlib.Path(__file__).resolve().parent
REFERENCE_MS_A_LINE = 10.0  # clean builds on an idle machine measured 8.9-10.9 ms a line
CACHE_HIT_SECONDS = 0.5  # a ccache hit costs a few hundredths; the lightest compile 0.3-1 s
MIN_MEASURED_COMPILES = 20
CALIBRATION_COMPILES = 12


def read_log(path):
    """{output: (cpu seconds, build folder or None)}, the last entry of each output."""
    compiles = {}
    for line in pathlib.Path(path).read_text().splitlines():
        fields = line.split(maxsplit=4)
        # Lines of other shapes are /usr/bin/time's notes ("Command exited with non-zero
        # status 1"); such a compile is logged again when it is fixed.
        if len(fields) < 4 or not re.fullmatch(r"[\d.]+", fields[0]) or not re.fullmatch(r"[\d.]+", fields[1]):
            continue
        build = pathlib.Path(fields[4]) if len(fields) == 5 else None
        compiles[fields[3]] = (float(fields[0]) + float(fields[1]), build)
    return compiles


def target_of(output):
    """bq_ast, ast_tests, ...: the folder of the target's objects."""
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    return m.group(1) if m else "(other)"


def part_of(output):
    """Which lines a compile is for: the tests (built from tests/), else the library."""
    before = output.split("CMakeFiles/")[0]
    return "tests" if before.startswith("tests/") or "/tests/" in before else "library"


def source_root(compiles):
    """The source tree of the log's build folder (its CMakeCache.txt), else this one."""
    for _, build in compiles.values():
        cache = build / "CMakeCache.txt" if build else None
        if cache and cache.exists():
            m = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read_text(), re.M)
            if m:
                return pathlib.Path(m.group(1))
    return SCRIPTS.parent


def lines_of(folder, suffixes=(".cpp", ".h")):
    return sum(len(p.read_bytes().splitlines()) for p in folder.rglob("*") if p.suffix in suffixes)


def described(output, build, root):
    """A compile's output for people: the target and the file, a unity batch with its files."""
    name = re.sub(r"^.*CMakeFiles/", "", output)
    unity = (build / output).with_suffix("") if build and "/Unity/" in output else None
    if unity and unity.exists():
        members = re.findall(r'#include "([^"]+)"', unity.read_text())
        shown = [str(pathlib.Path(m).relative_to(root)) if m.startswith(str(root)) else m for m in members]
        shown = [re.sub(r"^(cpp|tests/cpp)/[^/]+/", "", s) for s in shown]
        name = f"{target_of(output)}: {' + '.join(shown)}"
    return name


def sources_of(output, build, root):
    """The source files a compile read as its own: a unity batch's members, else the one file
    its object is named after."""
    if "/Unity/" in output:
        unity = (build / output).with_suffix("") if build else None
        if not unity or not unity.exists():
            return []
        return [pathlib.Path(m) for m in re.findall(r'#include "([^"]+)"', unity.read_text())]
    m = re.match(r"^(.*?)CMakeFiles/[^/]+\.dir/(.+)\.o$", output)
    return [root / m.group(1) / m.group(2)] if m else []


def cost_a_line(timed, root, hit_seconds=CACHE_HIT_SECONDS):
    """(compiles measured, their CPU seconds per line of their sources) of `timed`, a list of
    (output, cpu, build folder); what took less than `hit_seconds` is a cache hit, left out."""
    measured = measured_cpu = measured_lines = 0
    for output, cpu, build in timed:
        files = [f for f in sources_of(output, build, root) if f.is_file()] if cpu >= hit_seconds else []
        if files:
            measured += 1
            measured_cpu += cpu
            measured_lines += sum(len(f.read_bytes().splitlines()) for f in files)
    return measured, (measured_cpu / measured_lines if measured_lines else 0.0)


def factor_of(seconds_a_line, root, all_lines):
    """How much more a line cost here than on the reference machine, at least 1: the reference's
    cost a line is spread over the tree's sources, the lines a compile is measured by."""
    source_lines = sum(lines_of(root / part, (".cpp",)) for part in ("cpp", "tests", "bench"))
    if source_lines == 0:
        return 1.0
    reference_ms_a_source_line = REFERENCE_MS_A_LINE * all_lines / source_lines
    return max(1.0, 1000 * seconds_a_line / reference_ms_a_source_line)


def machine_factor(compiles, root, all_lines):
    """The factor from the compiles the log measured; None when they are too few to tell."""
    measured, seconds_a_line = cost_a_line([(o, cpu, b) for o, (cpu, b) in compiles.items()], root)
    if measured < MIN_MEASURED_COMPILES or seconds_a_line == 0:
        return None
    return factor_of(seconds_a_line, root, all_lines)


def calibration_sample(build, root):
    """Object compiles of the build's compile_commands.json spread evenly over their size (the
    lines of their sources: a small file costs more a line than a large batch, so a sample by
    name can be far off), as (folder, argv, output relative to the build folder)."""
    sized = []
    for entry in json.loads((build / "compile_commands.json").read_text()):
        output = pathlib.Path(entry["output"])
        if output.suffix != ".o":
            continue
        if output.is_absolute():
            output = output.relative_to(build)
        lines = sum(len(f.read_bytes().splitlines()) for f in sources_of(str(output), build, root) if f.is_file())
        if lines:
            argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            sized.append((lines, str(output), entry["directory"], argv))
    sized.sort()
    step = max(1, len(sized) // CALIBRATION_COMPILES)
    return [(folder, argv, output) for _, output, folder, argv in sized[step // 2::step][:CALIBRATION_COMPILES]]


def calibrate(build, root, jobs):
    """CPU seconds per line of the sample's sources, compiled again without ccache into a
    temporary folder, `jobs` at a time; None if a compile of the sample failed."""
    sample = calibration_sample(build, root)
    timed, running = [], {}
    with tempfile.TemporaryDirectory() as scratch:
        try:
            for k, (folder, argv, output) in enumerate(sample):
                if len(running) >= jobs and not wait_one(running, timed):
                    return None
                argv = list(argv)
                argv[argv.index("-o") + 1] = os.path.join(scratch, f"{k}.o")
                process = subprocess.Popen(argv, cwd=folder, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, env={**os.environ, "CCACHE_DISABLE": "1"})
                running[process.pid] = (process, output)
            while running:
                if not wait_one(running, timed):
                    return None
        finally:
            for process, _ in running.values():
                process.kill()
                process.wait()
    measured, seconds_a_line = cost_a_line([(o, cpu, build) for o, cpu in timed], root, hit_seconds=0)
    return seconds_a_line if measured else None


def wait_one(running, timed):
    """Waits for a compile of `running` to end and adds its (output, CPU) to `timed`; False if
    it failed."""
    pid, status, usage = os.wait4(-1, 0)
    process, output = running.pop(pid)
    process.returncode = os.waitstatus_to_exitcode(status)
    timed.append((output, usage.ru_utime + usage.ru_stime))
    return process.returncode == 0


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # `| head` ends the report quietly
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("slowest", nargs="?", type=int, default=15)
    parser.add_argument("--max-seconds", type=float)
    args = parser.parse_args()

    compiles = read_log(args.log)
    if not compiles:
        print(f"compile cost: no compiles in {args.log}")
        return 0
    root = source_root(compiles)
    total = sum(cpu for cpu, _ in compiles.values())
    by_part = collections.Counter()
    by_target = collections.Counter()
    for output, (cpu, _) in compiles.items():
        by_part[part_of(output)] += cpu
        by_target[target_of(output)] += cpu
    lines = {"library": lines_of(root / "cpp"), "tests": lines_of(root / "tests")}
    all_lines = lines["library"] + lines["tests"] + lines_of(root / "bench")

    print(f"{len(compiles)} compiles, {total:.0f} CPU seconds, {1000 * total / all_lines:.1f} ms a line "
          f"({all_lines} lines of C++ in cpp/, tests/ and bench/)")
    for part in ("library", "tests"):
        print(f"  {part:8} {by_part[part]:7.0f} s  {lines[part]:6} lines  {1000 * by_part[part] / lines[part]:5.1f} ms a line")
    print("\nby target:")
    for target, cpu in by_target.most_common():
        print(f"{cpu:8.1f}  {target}")
    print(f"\nslowest {args.slowest} compiles (CPU seconds):")
    ranked = sorted(compiles.items(), key=lambda item: -item[1][0])
    for output, (cpu, build) in ranked[: args.slowest]:
        print(f"{cpu:7.1f}  {described(output, build, root)}")

    if args.max_seconds is not None:
        factor = machine_factor(compiles, root, all_lines)
        if factor is None:
            factor = 1.0
            build = next((b for _, b in compiles.values() if b and (b / "compile_commands.json").exists()), None)
            if build and any(cpu > args.max_seconds for cpu, _ in compiles.values()):
                seconds_a_line = calibrate(build, root, os.cpu_count() or 1)
                if seconds_a_line:
                    factor = factor_of(seconds_a_line, root, all_lines)
                    print(f"\nThe log measured too few compiles to tell this machine's speed: {CALIBRATION_COMPILES} "
                          f"of the build's compiles, run again without ccache, cost {1000 * seconds_a_line:.1f} ms "
                          f"a line of their sources.")
        bound = args.max_seconds * factor
        if factor > 1:
            print(f"\nA line cost {factor:.2f} times the reference's {REFERENCE_MS_A_LINE:g} ms here: "
                  f"the bound of {args.max_seconds:g} reference seconds is {bound:.1f} s of this machine's CPU.")
        over = [(output, cpu, build) for output, (cpu, build) in ranked if cpu > bound]
        if over:
            print(f"\n{len(over)} compiles took more than {bound:.1f} s of CPU "
                  f"({args.max_seconds:g} s on the reference machine):", file=sys.stderr)
            for output, cpu, build in over:
                print(f"{cpu:7.1f}  {described(output, build, root)}", file=sys.stderr)
            print("Split the file, or move what its compile shares with others into a .cpp compiled once.",
                  file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

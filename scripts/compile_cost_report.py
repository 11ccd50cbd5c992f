#!/usr/bin/env python3
"""What a build's compiles cost, from the log of scripts/compile_timer.sh:
    compile_cost_report.py LOG [slowest N, default 15] [--yardstick YLOG ...]
                           [--max-seconds S] [--max-ms-a-line M]
the compiles and their CPU, CPU per line of C++ (the library: targets built from cpp/, the
tests: from tests/), the cost per target and the slowest compiles, a unity batch named with
its files, and a line that starts with "build yardstick:": this machine's factor, the build's
cost a line and its slowest compile, both in the reference machine's terms. With --max-seconds
it exits 1 when a compile took more than S reference seconds of CPU, and with --max-ms-a-line
when the build took more than M reference milliseconds a line, naming them. A rebuilt output
counts once (its last entry): the figures are those of one clean build when the log holds one.

The reference machine is an idle one on which a clean build of the code of the day the
yardstick was calibrated cost REFERENCE_MS_A_LINE. A slower or busier machine (a shared host
lends its cores out, and the CPU one compile takes grows with what runs beside it: 1.5-2.6
times here) costs more a line alike; the code costs more a line when it grows heavier. To tell
the two apart, the machine is measured on something the code does not change: the yardstick,
a fixed source (scripts/build_yardstick/yardstick.cpp) whose CPU on the reference machine is
written beside it. While the build runs, CI compiles it with the project's flags beside the
build's own compiles, one at a time, and keeps each compile's CPU in a YLOG:
    compile_cost_report.py --measure-yardstick YLOG COMMAND...
(runs COMMAND, the build, and returns its exit code). The median of them over the reference's
is this machine's factor; every figure of the build is divided by it. Without a YLOG the factor
is 1. The yardstick is measured beside the build because the CPU of a compile depends on what
runs beside it: measured before and after the build, alone, a quiet moment of the host made
the least of its compiles 20% lower than the build saw, and a sound build failed; its median
over the build's whole length sees the moods the build's compiles saw.

The whole build's cost a line is its CPU over the lines of cpp/, tests/ and bench/; it is
known only when the log measured nearly every compile of the build (a clean build, not one
that ccache served): otherwise it is reported as unmeasured and not bounded."""

import argparse
import collections
import json
import os
import pathlib
import re
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile

SCRIPTS = pathlib.Path(__file__).resolve().parent
YARDSTICK = SCRIPTS / "build_yardstick"
REFERENCE_MS_A_LINE = 10.0  # clean builds on an idle machine measured 8.9-10.9 ms a line
CACHE_HIT_SECONDS = 0.2  # a ccache hit costs a few hundredths; the lightest compile 0.3-1 s
MEASURED_SHARE = 0.95  # of a log's compiles, for the whole build's cost a line to be known
YARDSTICK_AT_LEAST = 3  # compiles of the yardstick, when the build ends sooner (ccache)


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


def yardstick_command(folder):
    """The compile of the yardstick with the project's flags, as (folder, argv): the
    yardstick's own project configured in `folder` (cmake/compile_options.cmake, every warning
    an error, as CI builds), its compile read from compile_commands.json."""
    subprocess.run(["cmake", "-S", str(YARDSTICK), "-B", str(folder), "-G", "Ninja", "-DBQ_WERROR=ON",
                    "-DCMAKE_CXX_COMPILER_LAUNCHER="],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    entry = json.loads((folder / "compile_commands.json").read_text())[0]
    argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    return entry["directory"], argv


def beside(folder, argv, command, at_least=YARDSTICK_AT_LEAST):
    """Runs `command` and, beside it, the compile `argv` one at a time (each into an output of its
    own, without ccache) until the command has ended and `at_least` compiles have: (the
    command's exit code, the CPU seconds of each compile, or None if one failed)."""
    timed, code, failed = [], None, False
    with tempfile.TemporaryDirectory() as scratch:
        build = subprocess.Popen(command)
        running = {build.pid: build}
        try:
            while True:
                compiling = len(running) > (build.pid in running)
                if not compiling and not failed and (build.pid in running or len(timed) < at_least):
                    run = list(argv)
                    run[run.index("-o") + 1] = os.path.join(scratch, f"{len(timed)}.o")
                    yardstick = subprocess.Popen(run, cwd=folder, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL,
                                                 env={**os.environ, "CCACHE_DISABLE": "1"})
                    running[yardstick.pid] = yardstick
                if not running:
                    break
                pid, status, usage = os.wait4(-1, 0)
                process = running.pop(pid)
                process.returncode = os.waitstatus_to_exitcode(status)
                if process is build:  # a signal's end as the shell reports it
                    code = process.returncode if process.returncode >= 0 else 128 - process.returncode
                elif process.returncode == 0:
                    timed.append(usage.ru_utime + usage.ru_stime)
                else:
                    failed = True
        finally:
            for process in running.values():
                process.kill()
                process.wait()
    return code, None if failed else timed


def measure_yardstick(log, command):
    """Runs `command` (the build) with the yardstick compiled beside it, one at a time, and
    writes each compile's CPU seconds to `log`, one a line: the command's exit code, or 1 with
    the reason printed if the yardstick failed."""
    with tempfile.TemporaryDirectory() as folder:
        try:
            directory, argv = yardstick_command(pathlib.Path(folder))
        except (subprocess.CalledProcessError, OSError) as failure:
            print(f"build yardstick: cannot configure {YARDSTICK}: {getattr(failure, 'stderr', '') or failure}",
                  file=sys.stderr)
            return 1
        code, seconds = beside(directory, argv, command)
    if not seconds:
        print(f"build yardstick: {YARDSTICK / 'yardstick.cpp'} did not compile", file=sys.stderr)
        return code or 1
    pathlib.Path(log).write_text("".join(f"{cpu:.3f}\n" for cpu in seconds))
    return code


def reference_seconds():
    """The yardstick's CPU on the reference machine, as written beside it."""
    for line in (YARDSTICK / "reference_seconds").read_text().splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            return float(line)
    raise ValueError(f"no figure in {YARDSTICK / 'reference_seconds'}")


def machine_factor(yardstick_logs):
    """(factor, this machine's median CPU for the yardstick over the logs, how many compiles):
    how many times the reference's CPU a compile takes here; (1, None, 0) without a log."""
    seconds = [float(cpu) for log in yardstick_logs for cpu in pathlib.Path(log).read_text().split()]
    if not seconds:
        return 1.0, None, 0
    median = statistics.median(seconds)
    return median / reference_seconds(), median, len(seconds)


def yardstick_line(factor, median, measured, ms_a_line, hits, compiles, slowest, root, args):
    """The line CI prints after every build: this machine's factor, the build's reference ms a
    line (unmeasured when ccache served it) and its slowest compile in reference seconds."""
    def bound(value):
        return f" (bound {value:g})" if value is not None else ""
    machine = (f"this machine {factor:.2f} (yardstick {median:.2f} s of CPU, the median of {measured} compiles, "
               f"{reference_seconds():.2f} s on the reference)" if median is not None
               else "this machine not measured (1.00)")
    build = (f"the build {ms_a_line:.1f} reference ms a line{bound(args.max_ms_a_line)}" if ms_a_line is not None
             else f"the build not measured a line (ccache served {hits} of {compiles} compiles)")
    output, (cpu, folder) = slowest
    return (f"build yardstick: {machine}; {build}; slowest compile {cpu / factor:.1f} reference s"
            f"{bound(args.max_seconds)}, {described(output, folder, root)}")


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # `| head` ends the report quietly
    parser = argparse.ArgumentParser()
    parser.add_argument("log", nargs="?")
    parser.add_argument("slowest", nargs="?", type=int, default=15)
    parser.add_argument("--yardstick", action="append", default=[],
                        help="the yardstick's CPU seconds (--measure-yardstick); may be given again")
    parser.add_argument("--max-seconds", type=float, help="reference CPU seconds of one compile")
    parser.add_argument("--max-ms-a-line", type=float, help="reference CPU ms of the build a line")
    if sys.argv[1:2] == ["--measure-yardstick"]:
        log, command = sys.argv[2] if len(sys.argv) > 2 else None, sys.argv[3:]
        if command[:1] == ["--"]:
            command = command[1:]
        if log is None or not command:
            parser.error("--measure-yardstick YLOG COMMAND...: the log to write and the build to run")
        return measure_yardstick(log, command)
    args = parser.parse_args()
    if args.log is None:
        parser.error("a log of compiles to report on")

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

    factor, median, measured = machine_factor(args.yardstick)
    hits = sum(1 for cpu, _ in compiles.values() if cpu < CACHE_HIT_SECONDS * max(factor, 1.0))
    whole = len(compiles) - hits >= MEASURED_SHARE * len(compiles)
    ms_a_line = 1000 * total / all_lines / factor
    print("\n" + yardstick_line(factor, median, measured, ms_a_line if whole else None, hits, len(compiles),
                                 ranked[0], root, args))

    failed = False
    if args.max_seconds is not None:
        over = [(output, cpu, build) for output, (cpu, build) in ranked if cpu / factor > args.max_seconds]
        if over:
            print(f"\n{len(over)} compiles took more than {args.max_seconds:g} s of CPU on the reference machine "
                  f"({args.max_seconds * factor:.1f} s here):", file=sys.stderr)
            for output, cpu, build in over:
                print(f"{cpu / factor:7.1f}  {described(output, build, root)}", file=sys.stderr)
            print("Split the file, or move what its compile shares with others into a .cpp compiled once.",
                  file=sys.stderr)
            failed = True
    if args.max_ms_a_line is not None and whole and ms_a_line > args.max_ms_a_line:
        print(f"\nThe build took {ms_a_line:.1f} ms a line on the reference machine, more than {args.max_ms_a_line:g}: "
              "see the targets and compiles above for what grew heavier.", file=sys.stderr)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

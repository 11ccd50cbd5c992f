"""A process's first compile of a large written model against its second: wall, user and system
time and minor page faults of each compile (and of each build), the huge pages the system faulted
in meanwhile (`h`, /proc/vmstat's thp_fault_alloc: every process's, so a busy machine adds some),
and the resident size after each.

    PYTHONPATH=$PWD/build/dev/python_pkg /work/benchenv/bin/python bench/compile/first_compile.py \
        --cases objective.add:1000000,depth.tree:100000,model.colouring:100000 --runs 3

Each run is a fresh child process, which builds the case's model, compiles it, drops both, and
does so once more with a new Problem. The second compile reuses what the allocator kept from the
first; the first faults in memory the process never had, and what that costs shows in `sys` and
`minflt`. `--env NAME=VALUE` sets an environment variable in the children (a malloc setting);
`--pkg FOLDER`, given more than once, runs each build's package in turn and prints the medians.
`--detection off` compiles without constraint detection (`both`: each case both ways).

`--split` tells where each compile's new resident memory went: the growth of the heap, of the
other anonymous mappings and of the extension's code (its pages faulted in from the file as they
are first run), read from /proc/self/smaps outside the timed span. Run the same build once with
the heap faulted in ahead (`--env BQ_BENCH_HEAP_AHEAD_MB=40`: blocks of a megabyte written and
freed before the first build, which the heap keeps for the compile to reuse while they stay below
its trim threshold of 64 MiB) to see what the fresh pages cost against the rest of the first
compile's extra time. `--no-huge-pages` runs the children with
transparent huge pages refused them (prctl PR_SET_THP_DISABLE, which the library's advice then
cannot override): what the huge pages the compile asks for cost or save.

On a loaded machine a first compile suffers far more than a second, which runs its whole wall
time on a processor: the first spends most of its own off one (depth.tree at 10^5 took 2.8 times
its second compile with twenty processes running on fifteen processors, 1.4 times with the
processors its own), so that a comparison of builds measures the load. `--realtime PRIORITY`
runs the children, and the threads they start, under the real-time FIFO scheduler at that
priority (root only), which gives them the processors they ask for.
"""

import argparse
import gc
import json
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bench_written  # noqa: E402  (the cases, and how a child reads its resident size)


def huge_pages_faulted():
    """The huge pages the system has faulted in so far (every process's), or 0 where unlisted."""
    try:
        with open("/proc/vmstat") as f:
            for line in f:
                if line.startswith("thp_fault_alloc "):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def usage():
    r = resource.getrusage(resource.RUSAGE_SELF)
    # The process's processor time in nanoseconds (the rusage times count in ticks of 4 ms).
    return (time.perf_counter(), r.ru_utime, r.ru_stime, r.ru_minflt, huge_pages_faulted(),
            time.process_time())


def delta(before, after):
    return {"wall": after[0] - before[0], "user": after[1] - before[1],
            "sys": after[2] - before[2], "minflt": after[3] - before[3],
            "huge": after[4] - before[4], "cpu": after[5] - before[5]}


def resident_by_kind():
    """The resident kilobytes of the heap, of the other anonymous mappings and of the
    extension's code, from /proc/self/smaps."""
    kinds = {"heap": 0, "anon": 0, "code": 0}
    kind = None
    with open("/proc/self/smaps") as f:
        for line in f:
            fields = line.split()
            if not fields[0].endswith(":"):  # a mapping's first line: range, mode, ..., path
                path = fields[5] if len(fields) > 5 else ""
                if path == "[heap]":
                    kind = "heap"
                elif path == "":
                    kind = "anon"
                elif "_brevanquist" in path and "x" in fields[1]:
                    kind = "code"
                else:
                    kind = None
            elif fields[0] == "Rss:" and kind:
                kinds[kind] += int(fields[1])
    return kinds


def fault_heap_in_ahead(megabytes):
    """Writes and frees blocks of a megabyte, which the heap keeps (below its trim threshold
    once the extension has set it) for the compiles to reuse."""
    import ctypes

    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    libc.malloc.argtypes = [ctypes.c_size_t]
    libc.free.argtypes = [ctypes.c_void_p]
    blocks = [libc.malloc(1 << 20) for _ in range(megabytes)]
    for block in blocks:
        ctypes.memset(block, 1, 1 << 20)
    for block in reversed(blocks):
        libc.free(block)


def refuse_huge_pages():
    import ctypes

    PR_SET_THP_DISABLE = 41
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0:
        sys.exit("--no-huge-pages: prctl(PR_SET_THP_DISABLE) refused")


def child(case, n, coefs, rounds, realtime, detection, split, no_huge_pages):
    if no_huge_pages:
        refuse_huge_pages()
    if realtime:
        # Before any thread is started: the threads the library starts inherit it.
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(realtime))
    import ommx.v1

    import brevanquist  # noqa: F401  (the extension's allocator settings, before the heap is grown)

    ahead = int(os.environ.get("BQ_BENCH_HEAP_AHEAD_MB", "0"))
    if ahead:
        fault_heap_in_ahead(ahead)

    ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
    build = bench_written.CASES[case][0]
    out = []
    for _ in range(rounds):
        gc.collect()
        start = usage()
        p, data = build(n, coefs)
        built = usage()
        kinds_before = resident_by_kind() if split else None
        rss_before = bench_written.status_kb("VmRSS")
        bench_written.reset_peak()
        compiling = usage()
        raw = p.eval(data, constraint_detection=detection)
        done = usage()
        kinds = resident_by_kind() if split else None
        del p, raw
        gc.collect()
        out.append({"build": delta(start, built), "compile": delta(compiling, done),
                    "grown_mb": (bench_written.status_kb("VmHWM") - rss_before) / 1024,
                    "rss_mb": bench_written.status_kb("VmRSS") / 1024,
                    "hwm_mb": bench_written.status_kb("VmHWM") / 1024})
        if split:
            out[-1]["grown_kb"] = {k: kinds[k] - kinds_before[k] for k in kinds}
    print(json.dumps(out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cases", default="objective.add:1000000,depth.tree:100000,"
                        "model.colouring:100000")
    parser.add_argument("--coefs", default="float")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the children")
    parser.add_argument("--pkg", action="append", default=[],
                        help="a package folder (PYTHONPATH) to run, in turn with the others")
    parser.add_argument("--realtime", type=int, default=0, metavar="PRIORITY",
                        help="run the children under the FIFO scheduler at this priority (1-99)")
    parser.add_argument("--detection", default="on", choices=("on", "off", "both"),
                        help="compile with constraint detection, without, or each way in turn")
    parser.add_argument("--split", action="store_true",
                        help="the compile's growth in the heap, other anonymous memory and code")
    parser.add_argument("--no-huge-pages", action="store_true",
                        help="refuse the children transparent huge pages")
    parser.add_argument("--child", nargs=3, metavar=("CASE", "N", "ROUNDS"))
    args = parser.parse_args()
    if args.child:
        child(args.child[0], int(args.child[1]), args.coefs, int(args.child[2]), args.realtime,
              args.detection == "on", args.split, args.no_huge_pages)
        return
    if args.realtime:
        lowest = os.sched_get_priority_min(os.SCHED_FIFO)
        highest = os.sched_get_priority_max(os.SCHED_FIFO)
        if not lowest <= args.realtime <= highest:
            parser.error(f"--realtime takes a priority from {lowest} to {highest}")
        try:  # refused at once here rather than in every child
            os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(args.realtime))
            os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))
        except PermissionError:
            parser.error("--realtime needs the right to change scheduling (root)")
    env = dict(os.environ)
    for setting in args.env:
        name, _, value = setting.partition("=")
        env[name] = value
    # Each package folder given is run in turn, run after run, so that a shared machine's drift
    # falls on all of them alike.
    packages = args.pkg or [env.get("PYTHONPATH", "")]
    detections = ["on", "off"] if args.detection == "both" else [args.detection]
    for spec in args.cases.split(","):
        case, _, size = spec.partition(":")
        n = int(size or 100000)
        for detection in detections:
            name = f"{case}:{n}" + (f" detection {detection}" if len(detections) > 1 else "")
            seen = {pkg: [] for pkg in packages}
            for _ in range(args.runs):
                for pkg in packages:
                    rounds = run_child(case, n, args, detection, dict(env, PYTHONPATH=pkg))
                    seen[pkg].append(rounds)
                    print(f"{name} {label(pkg, packages)} " + row(rounds), flush=True)
            if args.runs > 1:
                for pkg in packages:
                    print(f"{name} {label(pkg, packages)} median " + medians(seen[pkg]),
                          flush=True)


def label(pkg, packages):
    return f"[{packages.index(pkg)}]" if len(packages) > 1 else ""


def run_child(case, n, args, detection, env):
    text = subprocess.run(
        [sys.executable, __file__, "--coefs", args.coefs, "--realtime", str(args.realtime),
         "--detection", detection] + (["--split"] if args.split else []) +
        (["--no-huge-pages"] if args.no_huge_pages else []) +
        ["--child", case, str(n), str(args.rounds)],
        env=env, check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(text.splitlines()[-1])


def row(rounds):
    cells = []
    for r in rounds:
        c = r["compile"]
        cell = (f"{c['wall']:.4f}s cpu{c['cpu']:.4f} u{c['user']:.3f} s{c['sys']:.3f} "
                f"f{c['minflt']:>7} h{c['huge']:>3} +{r['grown_mb']:.0f}MB rss{r['rss_mb']:.0f}")
        if "grown_kb" in r:
            g = r["grown_kb"]
            cell += f" heap{g['heap']:+}k anon{g['anon']:+}k code{g['code']:+}k"
        cells.append(cell)
    ratio = rounds[0]["compile"]["wall"] / rounds[1]["compile"]["wall"] if len(rounds) > 1 else 0
    return f"x{ratio:.2f} | " + " | ".join(cells)


def medians(runs):
    def median(values):
        values = sorted(values)
        return values[len(values) // 2]

    cells = []
    for k in range(len(runs[0])):
        wall = median([r[k]["compile"]["wall"] for r in runs])
        cpu = median([r[k]["compile"]["cpu"] for r in runs])
        system = median([r[k]["compile"]["sys"] for r in runs])
        rss = median([r[k]["rss_mb"] for r in runs])
        faults = median([r[k]["compile"]["minflt"] for r in runs])
        cell = f"{wall:.4f}s cpu{cpu:.4f} s{system:.3f} f{faults} rss{rss:.0f}"
        if "grown_kb" in runs[0][k]:
            heap = median([r[k]["grown_kb"]["heap"] for r in runs])
            cell += f" heap{heap:+}k"
        cells.append(cell)
    ratio = median([r[0]["compile"]["wall"] / r[1]["compile"]["wall"] for r in runs])
    cpu_ratio = median([r[0]["compile"]["cpu"] / r[1]["compile"]["cpu"] for r in runs])
    return (f"x{ratio:.2f} (median of ratios; processor time x{cpu_ratio:.2f}) | " +
            " | ".join(cells))

if __name__ == "__main__":
    main()

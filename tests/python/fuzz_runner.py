"""The long runs of the differential tests (scripts/fuzz_detection.sh, scripts/fuzz_semantic.sh):
seeded models checked in chunks by a pool of processes, with a progress line, the figures of
the run and the first failing models at the end.

A check takes a seed and returns `(faults, text)`: `faults` is None when the generator wrote a
model that does not compile at all (its own fault, counted apart), else the list of faults found;
`text` is the model's source, printed for a failing seed.

A check that crashes its process (a segfault in the library) breaks the pool: the chunks it
left unfinished are checked again in halves in a new pool, down to the seed that crashes, which
is reported as a fault rather than lost."""

import argparse
import concurrent.futures
import multiprocessing
import time
from concurrent.futures.process import BrokenProcessPool


def _check_range(job):
    check, start, stop = job
    found, invalid = [], []
    for seed in range(start, stop):
        faults, text = check(seed)
        if faults is None:
            invalid.append((seed, text, ["the model does not compile"]))
        elif faults:
            found.append((seed, text, faults))
    return stop - start, invalid, found


def main(check, description, default_jobs=None):
    """Runs `check` over the seeds the command line gives; exits 1 when a model failed."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--start", type=int, default=0)
    parser.add_argument("--count", type=int, default=20_000)
    parser.add_argument("--jobs", type=int,
                        default=default_jobs or max(1, multiprocessing.cpu_count() // 2))
    parser.add_argument("--chunk", type=int, default=250)
    args = parser.parse_args()
    stop = args.start + args.count
    jobs = [(check, s, min(s + args.chunk, stop)) for s in range(args.start, stop, args.chunk)]
    began = time.perf_counter()
    checked = 0
    invalid, found = [], []

    def run(pending, processes):
        """Checks the jobs in a pool; returns those the pool broke on (a crash in any of them)."""
        nonlocal checked, invalid, found
        broken = []
        with concurrent.futures.ProcessPoolExecutor(processes) as pool:
            futures = {pool.submit(_check_range, job): job for job in pending}
            for future in concurrent.futures.as_completed(futures):
                try:
                    count, bad, faults = future.result()
                except BrokenProcessPool:
                    broken.append(futures[future])
                    continue
                checked += count
                invalid += bad
                found += faults
                print(f"\r{checked}/{args.count} models, {len(found)} with faults, "
                      f"{len(invalid)} invalid", end="", flush=True)
        return broken

    pending = jobs
    while pending:
        halves = []
        for check_of, start, end in run(pending, args.jobs):
            if end - start > 1:
                middle = (start + end) // 2
                halves += [(check_of, start, middle), (check_of, middle, end)]
            elif run([(check_of, start, end)], 1):
                # Alone: the others in flight when one crashed broke with it.
                checked += 1
                found.append((start, "(not shown: its check crashed the process)",
                              ["the process checking it crashed; rerun it with "
                               f"--start {start} --count 1 --jobs 1"]))
        pending = halves
    elapsed = time.perf_counter() - began
    print(f"\nseeds {args.start}..{stop - 1}: {checked} models checked in {elapsed:.0f} s with "
          f"{args.jobs} processes, {len(invalid)} invalid, {len(found)} with faults")
    for seed, text, faults in sorted(found + invalid)[:20]:
        print(f"\nseed {seed}:\n{text}\n  " + "\n  ".join(faults))
    raise SystemExit(1 if found or invalid else 0)

"""The long runs of the differential tests (scripts/fuzz_detection.sh, scripts/fuzz_semantic.sh):
seeded models checked in chunks by a pool of processes, with a progress line, the figures of
the run and the first failing models at the end.

A check takes a seed and returns `(faults, text)`: `faults` is None when the generator wrote a
model that does not compile at all (its own fault, counted apart), else the list of faults found;
`text` is the model's source, printed for a failing seed."""

import argparse
import multiprocessing
import time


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
    with multiprocessing.Pool(args.jobs) as pool:
        for count, bad, faults in pool.imap_unordered(_check_range, jobs):
            checked += count
            invalid += bad
            found += faults
            print(f"\r{checked}/{args.count} models, {len(found)} with faults, {len(invalid)} invalid",
                  end="", flush=True)
    elapsed = time.perf_counter() - began
    print(f"\nseeds {args.start}..{stop - 1}: {checked} models checked in {elapsed:.0f} s with "
          f"{args.jobs} processes, {len(invalid)} invalid, {len(found)} with faults")
    for seed, text, faults in sorted(found + invalid)[:20]:
        print(f"\nseed {seed}:\n{text}\n  " + "\n  ".join(faults))
    raise SystemExit(1 if found or invalid else 0)

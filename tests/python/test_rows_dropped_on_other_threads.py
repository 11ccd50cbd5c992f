"""Constraints written one per row in a Python loop are typed from the row before, their typed
nodes carved from blocks the problem shares between its rows; a block goes back to the heap when
the last of its rows goes, on whichever thread lets go of it. Here one thread writes the rows
while others let go of them (each constraint object as soon as it is made, the problems once
compiled) and a third compiles the problems, detection on: every compile gives the bytes of the
same model built and compiled alone, and the child, run under the thread sanitizer too by
scripts/sanitize.sh, exits cleanly."""

from child_process import WAITS, expect_clean_exit

SCRIPT = """
import queue
import threading
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)

PROBLEMS = 6
ROWS = 300
KEYS = 17

def rows_of(k, p, x, z):
    # Rows of three kinds in turn, with the row's numbers: each kind typed from its row before.
    for i in range(ROWS):
        j = (i * 7 + k) % KEYS
        yield (p.Constraint(f"a{i}", 2.5 * x[j] + z[j] <= i % 5),
               p.Constraint(f"b{i}", z[j] - (i % 3) * x[(j + 1) % KEYS] >= -1.5),
               p.Constraint(f"c{i}", bq.sum([x[j], x[(j + 2) % KEYS], i * z[j]]) == i % 4))[i % 3]

def model(k, dropped=None):
    p = bq.Problem(f"rows{k}")
    x = p.BinaryVar("x", shape=(KEYS,))
    z = p.IntegerVar("z", shape=(KEYS,), lower_bound=-5, upper_bound=5)
    p += bq.sum([x[j] for j in range(KEYS)])
    for row in rows_of(k, p, x, z):
        p += row
        if dropped is not None:
            dropped.put(row)  # the problem keeps the row's nodes; the object goes elsewhere
    return p

expected = [model(k).eval({}, constraint_detection=True) for k in range(PROBLEMS)]

to_compile = queue.Queue()
dropped = queue.Queue()
failures = []

def build():
    for k in range(PROBLEMS):
        to_compile.put((k, model(k, dropped)))
    to_compile.put(None)

def compile_each():
    while (item := to_compile.get()) is not None:
        k, p = item
        try:
            result = p.eval({}, constraint_detection=True)
        except BaseException as error:
            result = error
        if result != expected[k]:
            failures.append((k, repr(result)[:200]))
        dropped.put(p)
        del item, p  # the dropping thread holds the problem's last reference
    for _ in range(DROPPERS):
        dropped.put(None)

DROPPERS = 2
def drop():
    held = []
    while (item := dropped.get()) is not None:
        held.append(item)
        if len(held) == 16:
            held.clear()
        del item

threads = [threading.Thread(target=build), threading.Thread(target=compile_each)]
threads += [threading.Thread(target=drop) for _ in range(DROPPERS)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(failures)
"""


def test_rows_dropped_on_other_threads_than_the_one_writing_them():
    out = expect_clean_exit(SCRIPT, timeout=120 * WAITS)
    assert out.strip() == "[]", out[-3000:]

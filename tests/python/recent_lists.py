"""The lists of the nodes made last (index and number literals, an item's subscripts) are the
process's, shared by both roads: a node the fast road made and listed is what the general road
finds listed after it, and the reverse. Tests holding the two roads to one result push the lists'
entries out between the roads, so that each road makes its own nodes."""

import brevanquist as bq


def push_out_recent_lists():
    p = bq.Problem("pushed")
    z = p.BinaryVar("z", shape=(p.Length("m"),))
    # Each row a new index and a new coefficient at one site: 8,192 of each over 512 slots.
    for k in range(8192):
        (k + 0.5) * z[k]

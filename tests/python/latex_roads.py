"""Rendering LaTeX on the general road alone or with the fast roads, for the tests that hold
the records road of written sums to the general road."""

import pytest

_bq_testing = pytest.importorskip("_bq_testing")

ROAD = "latex_chain_records"


def shown(texts, general):
    """The texts (or refusals) the callables give, and whether the records road was taken."""
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    out = []
    try:
        for text in texts:
            try:
                out.append(text())
            except MemoryError as error:
                out.append(str(error))
    finally:
        _bq_testing.set_general_road_only(False)
    return out, _bq_testing.fast_roads_taken().get(ROAD, 0) > 0

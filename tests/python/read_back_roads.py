"""Reading saved bytes back on the general walk alone or with the fast roads, for the tests that
hold a fast reading road to the general walk."""

import pytest

import brevanquist as bq

_bq_testing = pytest.importorskip("_bq_testing")

LIMIT = 1_500_000  # the deepest expression the reader walks


def read_back(saved, general):
    """The problem read from `saved`, and how many times a sum was read in place."""
    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        return bq.from_protobuf(saved), _bq_testing.fast_roads_taken().get("chains_read", 0)
    finally:
        _bq_testing.set_general_road_only(False)


def refused_past_the_limit_on_both_walks(deepened):
    """`deepened(depth)`, the bytes of an expression `depth` levels deep, reads back alike on
    both walks at the limit, the fast road taken, and is refused on both one level past it."""
    for depth, refused in ((LIMIT, False), (LIMIT + 1, True)):
        saved = deepened(depth)
        if refused:
            for general in (True, False):
                with pytest.raises(bq.ProtobufError) as info:
                    read_back(saved, general)
                assert info.value.error_code == "E-PE0012"
            continue
        (general, taken_generally), (fast, taken) = read_back(saved, True), read_back(saved, False)
        assert taken_generally == 0 and taken > 0
        assert fast.to_protobuf() == general.to_protobuf()

# Generated from the module's API description by scripts/generate_stubs.py: do not edit.

import builtins
import typing

__all__ = [
    "at_least", "at_most", "open", "open_closed", "closed_open", "closed", "greater_than",
    "less_than",
]


def closed(lb: builtins.int, ub: builtins.int) -> builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]:
    """`closed(lb, ub)` returns a closed interval $[\\mathtt{lb}, \\mathtt{ub}]$; that is, $x \\in \\mathtt{closed(lb, ub)} \\iff \\mathtt{lb} \\leq x \\leq \\mathtt{ub}$"""
def open(lb: builtins.int, ub: builtins.int) -> builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]:
    """`open(lb, ub)` returns an open interval $(\\mathtt{lb}, \\mathtt{ub})$; that is, $x \\in \\mathtt{open(lb, ub)} \\iff \\mathtt{lb} < x < \\mathtt{ub}$"""
def closed_open(lb: builtins.int, ub: builtins.int) -> builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]:
    """`closed_open(lb, ub)` returns a upper half-open interval $[\\mathtt{lb}, \\mathtt{ub})$; that is, $x \\in \\mathtt{closed\\_open(lb, ub)} \\iff \\mathtt{lb} \\leq x < \\mathtt{ub}$. For size range, it is same as the python's standard `range(lb, ub)` function."""
def open_closed(lb: builtins.int, ub: builtins.int) -> builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]:
    """`open_closed(lb, ub)` returns a lower half-open interval $(\\mathtt{lb}, \\mathtt{ub}]$; that is, $x \\in \\mathtt{open\\_closed(lb, ub)} \\iff \\mathtt{lb} < x \\leq \\mathtt{ub}$."""
def at_least(arg: builtins.int) -> builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]:
    """`at_least(lb)` returns a closed interval $[\\mathtt{lb}, \\infty)$; that is, $x \\in \\mathtt{at\\_least(lb)} \\iff x \\geq \\mathtt{lb}$."""
def greater_than(arg: builtins.int) -> builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]:
    """`greater_than(lb)` returns an open interval $(\\mathtt{lb}, \\infty)$; that is, $x \\in \\mathtt{greater\\_than(lb)} \\iff x > \\mathtt{lb}$."""
def at_most(bd: builtins.int) -> builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]:
    """`at_most(ub)` returns a closed interval $(-\\infty, \\mathtt{ub}]$; that is, $x \\in \\mathtt{at\\_most(ub)} \\iff x \\leq \\mathtt{ub}$."""
def less_than(bd: builtins.int) -> builtins.dict[builtins.str, builtins.dict[builtins.str, builtins.int] | typing.Literal['Unbounded']]:
    """`less_than(ub)` returns an open interval $(-\\infty, \\mathtt{ub})$; that is, $x \\in \\mathtt{less\\_than(ub)} \\iff x < \\mathtt{ub}$. For size range, it is same as the python's standard `range(ub)` function."""

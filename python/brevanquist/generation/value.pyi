# Generated from the module's API description by scripts/generate_stubs.py: do not edit.

from brevanquist._brevanquist.generation.value import *

__all__ = [
    "at_least", "at_most", "open", "open_closed", "closed_open", "closed", "greater_than",
    "less_than",
]

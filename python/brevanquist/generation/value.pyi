# Generated from the module's API description by scripts/generate_stubs.py: do not edit.

from brevanquist._brevanquist.generation.value import *

"""`python -m brevanquist`: the command line of the installed `brevanquist` command."""

import sys

from brevanquist._brevanquist import __main__ as command_line

if __name__ == "__main__":
    # Usage and help name the program after argv[0], which is this file's path here.
    sys.argv[0] = "python -m brevanquist"
    sys.exit(command_line())

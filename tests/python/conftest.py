import os
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("BQ_BUILD_DIR", ROOT / "build" / "dev"))

# The test-only extension module lives in the build folder, never in the installed package.
sys.path.insert(0, str(BUILD_DIR / "testing_ext"))


@pytest.fixture(scope="session")
def build_dir() -> pathlib.Path:
    return BUILD_DIR

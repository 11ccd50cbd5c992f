"""Writes the fuzz seeds: the bytes `to_protobuf` gives for the round-trip test models, plus a
few small hand-made messages. Run from the repository root with the package importable:
    PYTHONPATH=build/dev/python_pkg .venv/bin/python tests/fuzz/write_seeds.py"""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "python"))

import test_protobuf_roundtrip as models  # noqa: E402

out = ROOT / "tests" / "fuzz" / "seeds"
out.mkdir(exist_ok=True)
for model in models.MODELS:
    (out / f"{model.__name__}.bin").write_bytes(models.build(model).to_protobuf())
(out / "version_only.bin").write_bytes(bytes([0x08, 0x02]))
(out / "empty_problem.bin").write_bytes(bytes([0x08, 0x02, 0x12, 0x00]))

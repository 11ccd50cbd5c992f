"""The bytes a compile hands to ommx, taken before ommx decodes them: tests compare them, or
decode them with the real `from_bytes` (REAL_FROM_BYTES) themselves."""

import ommx.v1

REAL_FROM_BYTES = ommx.v1.Instance.from_bytes


def instance_bytes(problem, data, detection=False):
    ommx.v1.Instance.from_bytes = staticmethod(lambda raw: raw)
    try:
        return problem.eval(data, constraint_detection=detection)
    finally:
        ommx.v1.Instance.from_bytes = REAL_FROM_BYTES

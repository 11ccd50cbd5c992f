"""KaTeX as notebook front ends use it: which LaTeX texts it refuses.

`katex_refusals(texts)` sends every text to one Node process and returns the texts KaTeX
refuses, each with KaTeX's message; a text is display math, "$$" body "$$", and KaTeX renders
the body with `displayMode` and `throwOnError` on and `strict: "error"`: input that LaTeX itself
would refuse (a text accent in math mode, a letter math fonts do not have) is refused too. `require_katex()` skips the calling test
with the reason when Node or KaTeX is not installed (scripts/setup.sh installs both).
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess

import pytest

KATEX_JS = "/usr/share/javascript/katex/katex.js"

# Reads a JSON list of bodies on stdin, writes a JSON list of [index, message] for each body
# KaTeX refuses.
_NODE_SCRIPT = r"""
const katex = require(process.argv[1]);
let input = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => { input += chunk; });
process.stdin.on("end", () => {
  const refused = [];
  JSON.parse(input).forEach((body, index) => {
    try {
      katex.renderToString(body, {displayMode: true, throwOnError: true, strict: "error"});
    } catch (error) {
      refused.push([index, String(error && error.message ? error.message : error)]);
    }
  });
  process.stdout.write(JSON.stringify(refused));
});
"""


def _node() -> str | None:
    return shutil.which("node") or shutil.which("nodejs")


def _node_environment() -> dict[str, str]:
    """This environment without the sanitizer runtimes scripts/sanitize.sh preloads into every
    child: node is not ours, and its own threads' races would fail the test that asked it."""
    return {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


def katex_missing_reason() -> str | None:
    """Why KaTeX cannot be run here, or None when it can."""
    node = _node()
    if node is None:
        return "node is not installed (scripts/setup.sh installs nodejs)"
    probe = subprocess.run([node, "-e", "require(process.argv[1])", KATEX_JS],
                           capture_output=True, text=True, check=False, env=_node_environment())
    if probe.returncode != 0:
        return f"KaTeX cannot be loaded from {KATEX_JS} (scripts/setup.sh installs libjs-katex)"
    return None


def require_katex() -> None:
    reason = katex_missing_reason()
    if reason is not None:
        pytest.skip(reason)


def katex_refusals(texts: list[str]) -> list[tuple[str, str]]:
    """The texts KaTeX refuses, in order, with its message. A text that is not "$$" body "$$"
    is refused without asking KaTeX."""
    refused: list[tuple[int, str]] = []
    bodies: list[str] = []
    positions: list[int] = []
    for position, text in enumerate(texts):
        if len(text) < 4 or not text.startswith("$$") or not text.endswith("$$"):
            refused.append((position, "not display math: the text must be $$ body $$"))
            continue
        bodies.append(text[2:-2])
        positions.append(position)
    if bodies:
        node = _node()
        if node is None:
            raise RuntimeError("node is not installed")
        run = subprocess.run([node, "-e", _NODE_SCRIPT, KATEX_JS], input=json.dumps(bodies),
                             capture_output=True, text=True, check=False,
                             env=_node_environment())
        if run.returncode != 0:
            raise RuntimeError(f"KaTeX check failed to run: {run.stderr.strip()}")
        refused.extend((positions[index], message) for index, message in json.loads(run.stdout))
    return [(texts[position], message) for position, message in sorted(refused)]

#!/usr/bin/env python3
"""Keeps the examples of docs/embedding.md true. Each is a C++ block followed by a block with its output.

    embedding_examples.py extract PROGRAM FILE      writes out the source of the example for PROGRAM
    embedding_examples.py run PROGRAM BUILD_TREE    runs what was built from it, and compares the output
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

from play import command_for

DOCUMENT = Path(__file__).parent.parent / "docs/embedding.md"


def example_for(program):
    pattern = rf'```cpp\n(#include "{program}/.*?)```\s*```\n(.*?)```'
    return re.search(pattern, DOCUMENT.read_text(), re.DOTALL).groups()


def extract(program, file):
    Path(file).write_text(example_for(program)[0])


def run(program, build):
    with tempfile.TemporaryDirectory() as store:
        command = command_for(Path(build), f"{program}_example") + [store]
        output = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True).stdout
    if output.decode() != example_for(program)[1]:
        sys.exit(f"the example printed:\n{output.decode()}")


if __name__ == "__main__":
    {"extract": extract, "run": run}[sys.argv[1]](*sys.argv[2:])

#!/usr/bin/env python3
"""Both targets compute the same numbers:  tests/targets_test.py build/image build/release [ROUNDS]

The unit tests hold the Linux build to the C library, and this holds the image to the Linux build.
"""

import subprocess
import sys
import tempfile
from pathlib import Path

from play import command_for

DEFAULT_ROUNDS = 20000


def digests(build, rounds):
    with tempfile.TemporaryDirectory() as store:
        command = [*command_for(Path(build).resolve(), "probe"), store]
        return subprocess.check_output(command, input=f"digests {rounds}\n", text=True).splitlines()


def main(image_build, linux_build, rounds=DEFAULT_ROUNDS):
    on_image, on_linux = digests(image_build, rounds), digests(linux_build, rounds)
    if not on_linux:
        sys.exit("the probe wrote no digests")
    differing = [ours.rpartition(" ")[0] for ours, theirs in zip(on_image, on_linux, strict=True) if ours != theirs]
    if differing:
        sys.exit("the targets differ in: " + ", ".join(differing))
    print(f"the targets agree on {rounds} results of each of {len(on_linux)} operations")


if __name__ == "__main__":
    main(*sys.argv[1:])

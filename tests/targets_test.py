#!/usr/bin/env python3
"""Both targets compute the same numbers:  tests/targets_test.py build/image build/release [SCALE]

The unit tests hold the Linux build to the C library, and this holds the image to the Linux build: first the
runtime's operations through the probe, then generated expressions in each language.
"""

import random
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

from play import command_for

PROBE_ROUNDS = 20000
EXPRESSIONS = 1500
COMPARISONS = ["<", "<=", "==", ">", ">="]
MATHEMATICS = ["floor", "ceil", "abs", "sqrt", "sin", "cos", "log", "rad"]


@dataclass
class Language:
    program: str
    integer_bits: int
    mantissa_bits: int
    largest_exponent: int
    operators: str
    functions: list
    declaration: str
    printing: str


LANGUAGES = [
    Language("korvelscript", 31, 24, 38, "+-*/%^\\", [f"math['{name}']" for name in MATHEMATICS],
             "function f(a, b); return {}; end", "print({})"),
    Language("korvellua", 63, 53, 308, "+-*/%", ["math.floor"],
             "function f(a, b) return {} end", "print({})"),
    Language("korvelnoxa", 63, 53, 308, "+-*/%", ["math_" + name for name in MATHEMATICS],
             "def f(a, b) return {} end", "puts({})"),
]


class ScriptWriter:
    def __init__(self, language):
        self.language = language
        self.random = random.Random(1)

    def number(self):
        """Favours what the x87 could get wrong: integers that no float holds, and results that overflow."""
        language, pick, fraction = self.language, self.random.choice, self.random.random()
        text = pick([
            str(self.random.getrandbits(self.random.randint(1, language.integer_bits))),
            str(2**language.mantissa_bits + pick([0, 1, 3])) + pick(["", ".0"]),
            f"{fraction * 10.0 ** (language.largest_exponent // pick([1, 2, 20])):.1f}",
            f"{fraction * 10.0 ** -self.random.randrange(18):.25f}",
            f"{fraction * 1000:.{self.random.randint(1, 17)}f}",
            str(self.random.randrange(10)),
        ])
        return pick([text, text, f"(-{text})"])

    def expression(self, depth):
        pick = self.random.choice
        if depth == 0:
            return pick(["a", "b", self.number()])
        operand = self.expression(self.random.randrange(depth))
        if self.random.random() < 0.2:
            return f"{pick(self.language.functions)}({operand})"
        return f"({operand} {pick(self.language.operators)} {self.expression(depth - 1)})"

    def case(self):
        """One result, computed at the prompt or in a function, and shown with its low digits magnified."""
        pick = self.random.choice
        comparison = f"{self.expression(1)} {pick(COMPARISONS)} {self.expression(0)}"
        value = pick([self.expression(1), self.expression(3), comparison])
        computation = pick([[f"r = {value}"], [self.language.declaration.format(value), "r = f(a, b)"]])
        shown = ["r"] if value is comparison else ["r", "r * 1099511627776.5"]
        printing = [self.language.printing.format(each) for each in shown]
        return [f"a = {self.number()}", f"b = {self.number()}", *computation, *printing]


def output_of(build, program, lines):
    with tempfile.TemporaryDirectory() as store:
        command = [*command_for(Path(build).resolve(), program), store]
        typed = "".join(line + "\n" for line in lines)
        return subprocess.run(command, input=typed, text=True, capture_output=True, check=True).stdout.splitlines()


def compare(builds, program, lines, fewest_numbers):
    on_image, on_linux = (output_of(build, program, lines) for build in builds)
    for ours, theirs in zip(on_image, on_linux, strict=True):
        if ours != theirs:
            sys.exit(f"{program}: the image wrote {ours!r} where Linux wrote {theirs!r}")
    numbers = sum(bool(re.fullmatch(r"([a-z ]+ )?-?[\d.]+", line)) for line in on_linux)
    if numbers < fewest_numbers:
        sys.exit(f"{program}: only {numbers} numbers were written")
    print(f"{program}: the targets agree on {len(on_linux)} lines, {numbers} of them numbers")


def main(image_build, linux_build, scale=1):
    builds = image_build, linux_build
    compare(builds, "probe", [f"digests {PROBE_ROUNDS * int(scale)}"], 1)
    count = EXPRESSIONS * int(scale)
    for language in LANGUAGES:
        writer = ScriptWriter(language)
        compare(builds, language.program, [line for _ in range(count) for line in writer.case()], count)


if __name__ == "__main__":
    main(*sys.argv[1:])

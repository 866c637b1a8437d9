#!/usr/bin/env python3
"""Plays transcripts on the programs of a build tree:  tests/play.py build/sanitize FILE...

A transcript, tests/PROGRAM/TOPIC.transcript, is a sitting at that program's prompt, on an empty store:

    PROGRAM> text        is typed; the console lines up to the next read must be the ones that follow
    text                 a console line
    | text               the same, for a line that is empty or looks like something else in this table
    # text               a comment; blank lines are skipped too
    @file NAME = text    puts a file into the store, with no line end
    @file NAME           the same, from the `|` lines that follow, each with a line end
    @stored NAME ...     the store must hold this file, given in either of those ways
    @absent NAME         the store must not hold it
    @input text          is typed for a script that is waiting to read
    @eof                 the input ends there, and so the program does
    @left                the program must have ended by itself
    @restart             ends the program, to start it again on the same store
    @banner              the console lines that follow include the banner, which is otherwise skipped
    @cycles              the scripts leave circular data behind, so leaks are not looked for

Anywhere, @{3*ab}@ stands for ababab and @{hex 0d 0a}@ for those bytes; in a console line @{any}@ matches any
text. The program starts at the first line that is no @file: an autorun file goes first, its output next.

In a Markdown file the fenced blocks that hold a prompt make up one transcript for each program, in which
empty console lines do not count. A directive is written <!-- @restart -->, and <!-- @file NAME --> stores the
fenced block that follows it. The lines of a block before its first prompt are console lines too: after a
restart, those of the start.
"""

import difflib
import itertools
import os
import re
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass, field
from pathlib import Path

BYTES = "latin-1"  # One character for each byte.
PATIENCE_SECONDS = 300

# Both hosts refuse this line, and say so, without the program's knowledge. The refusal is thus a sign that
# the program has finished with all that came before and is reading again.
PROBE = "\0"
REFUSAL = "line refused: it holds a NUL byte"


class Failure(Exception):
    pass


@dataclass
class Step:
    line_number: int
    action: str
    text: str = ""
    lines: list = field(default_factory=list)  # The console lines it gives, or the lines of its file.


def expand(text):
    text = re.sub(r"@\{hex ([0-9a-fA-F ]*)\}@", lambda m: bytes.fromhex(m[1]).decode(BYTES), text)
    return re.sub(r"@\{(\d+)\*(.*?)\}@", lambda m: m[2] * int(m[1]), text, flags=re.DOTALL)


def matches(expected, line):
    return re.fullmatch(".*".join(map(re.escape, expected.split("@{any}@"))), line, re.DOTALL)


def after_banner(lines):
    """The banner ends with the version and an empty line."""
    end = next((index + 2 for index, line in enumerate(lines) if line.startswith("Embedded Version::")), 0)
    return lines[end:]


def parse(program, numbered_lines):
    steps = []
    speaker = None  # The step whose console lines are being listed; none until the program has started.
    open_file = None
    for number, line in numbered_lines:
        if re.fullmatch(r"#( .*)?|", line):
            open_file = None
            continue
        if open_file and line.startswith("|"):
            open_file.lines.append(expand(line[1:].removeprefix(" ")))
            continue
        form = re.fullmatch(rf"(?:@([a-z]+)|{program}>)(?: (.*))?", line, re.DOTALL)
        step = form and Step(number, form[1] or "input", expand(form[2] or ""))
        action = step and step.action
        open_file = step if action in ("file", "stored") and " =" not in step.text else None
        if not speaker and action not in ("file", "cycles", "restart"):
            speaker = Step(number, "start", "banner" if action == "banner" else "")
            steps.append(speaker)
        if not step:
            speaker.lines.append(expand(re.sub(r"^\| ?", "", line)))
        elif action not in ("banner", "cycles"):
            steps.append(step)
            speaker = {"input": step, "eof": step, "restart": None}.get(action, speaker)
    return steps + [Step(numbered_lines[-1][0], "restart")]


def program_of_block(lines):
    """The program whose prompt is the first to begin a line of the fenced block that `lines` open."""
    for line in itertools.takewhile(lambda line: not line.startswith("```"), lines):
        if prompt := re.match(r"(korvel\w+)> ", line):
            return prompt[1]
    return None


def transcripts_in_document(numbered_lines):
    """Gives the lines of each program's transcript."""
    shown = []  # (program or None for all of them, numbered line)
    fenced, opens_file, program = False, False, None
    for index, (number, line) in enumerate(numbered_lines):
        if line.startswith("```"):
            fenced, program = not fenced, None
            opens_file = fenced and bool(shown) and re.fullmatch(r"@file \S+", shown[-1][1][1])
            if fenced and not opens_file:
                program = program_of_block(line for _, line in numbered_lines[index + 1:])
        elif not fenced:
            if directive := re.fullmatch(r"<!-- (@.*) -->", line):
                shown.append((None, (number, directive[1])))
        elif opens_file:
            shown.append((None, (number, "| " + line)))
        elif program:
            shown.append((program, (number, line)))
    programs = sorted({program for program, _ in shown if program})
    return {name: [line for program, line in shown if program in (name, None)] for name in programs}


class Player:
    """Each directive is the method of its name. Those that let the program run return its console lines."""

    def __init__(self, command, store, check_leaks):
        self.command = command + [store]
        self.store = Path(store)
        self.environment = os.environ | {"ASAN_OPTIONS": f"detect_leaks={int(check_leaks)}"}
        self.process = None
        self.deepest_stack = 0

    def start(self, step):
        self.process = subprocess.Popen(self.command, env=self.environment, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        lines = self._exchange([PROBE])
        return lines if step.text == "banner" else after_banner(lines)

    def input(self, step):
        return self._exchange([step.text, PROBE])

    def eof(self, step):
        return self._exchange([])

    def left(self, step):
        if self.process:
            raise Failure("the program is still running")

    def restart(self, step):
        return self.eof(step) if self.process else []

    def file(self, step):
        path, content = self._file_of(step)
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)

    def stored(self, step):
        path, content = self._file_of(step)
        found = path.read_bytes() if path.is_file() else None
        if found != content:
            raise Failure(f"expected {content!r:.300}, found {found!r:.300}")

    def absent(self, step):
        if self._file_of(step)[0].exists():
            raise Failure("the file exists")

    def _file_of(self, step):
        name, _, text = step.text.partition(" =")
        content = text.removeprefix(" ") + "".join(line + "\n" for line in step.lines)
        return self.store / os.fsdecode(name.lstrip("/").encode(BYTES)), content.encode(BYTES)

    def _exchange(self, typed):
        """Types some lines, or with none ends the input, and listens until the program reads or ends."""
        if not self.process:
            raise Failure("the program has ended")
        if typed:
            self.process.stdin.write("".join(line + "\n" for line in typed).encode(BYTES))
            self.process.stdin.flush()
        else:
            self.process.stdin.close()
        watchdog = threading.Timer(PATIENCE_SECONDS, self.process.kill)
        watchdog.start()
        try:
            return self._listen()
        finally:
            watchdog.cancel()

    def _listen(self):
        lines = []
        for raw in self.process.stdout:
            line = raw.decode(BYTES).removesuffix("\n")
            if line == REFUSAL:
                return lines
            lines.append(line)
        status, self.process = self.process.wait(), None
        if status != 0:
            raise Failure(f"the program ended with status {status}:\n" + "\n".join(lines[-200:]))
        if lines and (stack := re.fullmatch(r"stack used: (\d+) bytes", lines[-1])):
            self.deepest_stack = max(self.deepest_stack, int(stack[1]))
            lines.pop()
        return lines


def differences(expected, lines):
    resolved = [line if matches(wanted, line) else wanted for wanted, line in zip(expected, lines)]
    diff = list(difflib.unified_diff(resolved + expected[len(lines):], lines, lineterm=""))
    return [line[:300] for line in diff[3:60]]  # Without the heading, and not without end.


def command_for(build, program):
    image = build / f"{program}.bin"
    return [build / "boot", "--stack", image] if image.exists() else [build / "bin" / program]


def play(build, path, program, numbered_lines):
    passed = True

    def report(step, problem):
        nonlocal passed
        passed = False
        print(f"{path}:{step.line_number}: {step.action} {step.text:.200}\n{problem}\n")

    with tempfile.TemporaryDirectory() as store:
        check_leaks = all(line != "@cycles" for _, line in numbered_lines)
        player = Player(command_for(build, program), store, check_leaks)
        for step in parse(program, numbered_lines):
            try:
                if not hasattr(Player, step.action):
                    raise Failure("no such directive")
                lines = getattr(player, step.action)(step)
            except (Failure, OSError) as failure:
                report(step, failure)
                break
            if lines is not None:
                lines = [line for line in lines if line or path.suffix != ".md"]
                if found := differences(step.lines, lines):
                    report(step, "\n".join(found))
    stack = f", {player.deepest_stack} bytes of stack" if player.deepest_stack else ""
    print(f"{'ok' if passed else 'FAILED'}: {path} on {program}{stack}")
    return passed


def main(build, *files):
    sys.stdout.reconfigure(encoding=BYTES, errors="replace")
    results = []
    for path in map(Path, files):
        lines = list(enumerate(path.read_bytes().decode(BYTES).split("\n"), start=1))
        folder = path.resolve().parent.name
        transcripts = transcripts_in_document(lines) if path.suffix == ".md" else {folder: lines}
        results += [play(Path(build), path, program, lines) for program, lines in transcripts.items()]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) > 2 else __doc__)

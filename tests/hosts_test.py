#!/usr/bin/env python3
"""What the hosts promise beyond a transcript's reach:  tests/hosts_test.py build/sanitize"""

import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import unittest
from pathlib import Path

from play import command_for

BUILD = Path(sys.argv.pop(1)).resolve()
PROBE = command_for(BUILD, "probe")
ON_IMAGE = (BUILD / "probe.bin").exists()
HAS_LINE_EDITOR = b"libedit.so" in PROBE[0].read_bytes()
PATIENCE_SECONDS = 120


class HostTest(unittest.TestCase):
    def setUp(self):
        self.outside = Path(self.enterContext(tempfile.TemporaryDirectory()))
        self.store = self.outside / "store"
        self.store.mkdir()

    def pipe(self, *lines, arguments=None):
        return subprocess.run(PROBE + ([self.store] if arguments is None else arguments), cwd=self.store,
                              input="\n".join(lines), capture_output=True, text=True,
                              timeout=PATIENCE_SECONDS)

    def assertFails(self, run, message):
        self.assertNotEqual(run.returncode, 0)
        self.assertIn(message, run.stderr)


class Process(HostTest):
    def test_piped_input_gets_no_prompt_and_no_echo_and_refusals_stay_off_stdout(self):
        run = self.pipe("echo one", "echo " + "x" * 5000, "echo no line end")
        self.assertEqual((run.returncode, run.stdout), (0, "one\nno line end\n"))
        self.assertIn("line refused", run.stderr)

    def test_a_halt_fails_and_keeps_the_output_before_it(self):
        for halt in ("exhaust", "escape uncaught"):
            with self.subTest(halt):
                run = self.pipe("echo before", halt, "echo after")
                self.assertFails(run, "machine halted")
                self.assertEqual(run.stdout, "before\n")

    def test_the_store_must_be_a_directory(self):
        (self.store / "file").touch()
        for name in ("file", "missing"):
            self.assertFails(self.pipe(arguments=[name]), "is not a directory")


class Store(HostTest):
    def test_the_store_is_the_current_directory_by_default(self):
        self.pipe("write /new text", arguments=[])
        self.assertEqual((self.store / "new").read_text(), "text")

    def test_no_path_leads_out(self):
        secret = self.outside / "secret"
        secret.write_text("secret")
        (self.store / "dir").mkdir()
        (self.store / "up").symlink_to("..")
        (self.store / "link").symlink_to(secret)
        (self.store / "dangling").symlink_to("../new")
        names = ["../secret", "/../secret", "dir/../../secret", secret, "up/secret", "link",
                 "../new", "up/new", "dangling"]
        commands = [f"{verb} {name}" for name in names for verb in ("read", "write", "remove")]
        self.assertEqual(self.pipe(*commands).stdout.split(), ["refused"] * len(commands))
        self.assertEqual(sorted(os.listdir(self.outside)), ["secret", "store"])
        self.assertEqual(secret.read_text(), "secret")

    def test_a_link_within_the_store_is_followed(self):
        (self.store / "file").write_text("old")
        (self.store / "link").symlink_to("file")
        self.assertEqual(self.pipe("write link new", "read file", "remove link").stdout, "done\nnew\ndone\n")
        self.assertEqual(os.listdir(self.store), ["file"])

    def test_a_file_renamed_to_a_link_to_it_stays_as_it_was(self):
        (self.store / "file").write_text("old")
        (self.store / "link").symlink_to("file")
        self.assertEqual(self.pipe("rename file link", "rename link file").stdout, "done\ndone\n")
        self.assertEqual(((self.store / "file").read_text(), os.readlink(self.store / "link")), ("old", "file"))

    def test_a_write_replaces_the_file_whole_and_keeps_its_permissions(self):
        file = self.store / "file"
        file.write_text("old")
        file.chmod(0o640)
        with file.open() as reader:
            self.pipe("write file new")
            self.assertEqual(reader.read(), "old")
        self.assertEqual((file.read_text(), file.stat().st_mode & 0o777), ("new", 0o640))
        self.assertEqual(os.listdir(self.store), ["file"])


class Terminal(HostTest):
    def setUp(self):
        super().setUp()
        self.keyboard, self.terminal = pty.openpty()
        self.addCleanup(os.close, self.keyboard)
        self.addCleanup(os.close, self.terminal)
        self.settings = termios.tcgetattr(self.terminal)
        self.process = subprocess.Popen(PROBE + [self.store], env=os.environ | {"TERM": "xterm"},
                                        preexec_fn=lambda: os.login_tty(self.terminal))
        self.addCleanup(self.process.kill)
        self.await_screen("probe> ")

    def await_screen(self, pattern):
        screen = ""
        while not re.search(pattern, screen, re.DOTALL):
            self.assertTrue(select.select([self.keyboard], [], [], PATIENCE_SECONDS)[0], screen)
            screen += os.read(self.keyboard, 4096).decode(errors="replace")

    def answer(self, keys, line):
        os.write(self.keyboard, keys.encode())
        self.await_screen(f"\n{line}\r\n.*probe> ")

    def assertLeavesOn(self, key, status):
        os.write(self.keyboard, key.encode())
        self.assertEqual(self.process.wait(PATIENCE_SECONDS), status)
        self.assertEqual(termios.tcgetattr(self.terminal), self.settings)

    def test_escape_leaves_an_empty_prompt(self):
        self.answer("echo typox\x7f\r", "typo")
        self.assertLeavesOn("\x1b", 0)

    def test_control_d_leaves_an_empty_prompt(self):
        self.assertLeavesOn("\x04", 0)

    @unittest.skipUnless(HAS_LINE_EDITOR, "built without libedit")
    def test_cursor_keys_edit_and_recall_and_an_interrupt_restores_the_terminal(self):
        self.answer("echo ac\x1b[Db\r", "abc")
        self.answer("\x1b[Ad\r", "abcd")
        self.assertLeavesOn("\x03", -signal.SIGINT)


@unittest.skipUnless(ON_IMAGE, "for the QEMU host")
class Machine(HostTest):
    def test_more_than_2_mib_of_stack_is_a_failure(self):
        self.assertEqual(self.pipe("stack 1900000").returncode, 0)
        self.assertFails(self.pipe("stack 2100000"), "stack overrun")

    def test_sse_is_off(self):
        self.assertFails(self.pipe("sse"), "processor fault")

    def test_no_image_holds_an_instruction_that_a_host_may_not_have_prepared_for(self):
        for image in BUILD.glob("*.bin"):
            with self.subTest(image.name):
                code = subprocess.check_output(["objdump", "-d", image.with_suffix(".elf")], text=True)
                found = re.findall(r".*%(?:[xy]?mm\d|[fg]s:).*", code)
                self.assertEqual(len(found), 1 if image.stem == "probe" else 0, found[:5])


if __name__ == "__main__":
    unittest.main()

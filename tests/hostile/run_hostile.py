#!/usr/bin/env python3
"""End-to-end tests with hostile surroundings: output and input that will not wait, FIFOs and
devices among the files, Windows names that the usual path rules take for something else.

Each runs the built program like a user, as tests/e2e/run_e2e.py does, whose helpers it uses.

Usage: run_hostile.py --program PATH [--runner CMD] [--platform posix|windows] [unittest args]
"""
import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import run_e2e as e2e  # noqa: E402

from run_e2e import BANNER, LEAVE, answers, cycle, searched  # noqa: E402


class WaitingStreams(e2e.DialogTest):
    """A parent may hand over a non-blocking pipe and come to it late: nothing may be lost."""

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("non-blocking descriptors are POSIX's")
        super().setUp()

    def run_nonblocking(self, stdin, stdin_nonblocking, stdout_nonblocking, late=1.0):
        """Runs the program on pipes, answering late when stdin is non-blocking and reading late
        when stdout is; returns its output, progress lines stripped."""
        in_r, in_w = os.pipe()
        out_r, out_w = os.pipe()
        if hasattr(fcntl, "F_SETPIPE_SZ"):
            fcntl.fcntl(out_w, fcntl.F_SETPIPE_SZ, 4096)  # fills sooner: more writes meet it full
        os.set_blocking(in_r, not stdin_nonblocking)
        os.set_blocking(out_w, not stdout_nonblocking)
        with tempfile.TemporaryFile() as err:
            try:
                proc = subprocess.Popen(e2e.RUNNER + [e2e.PROGRAM], stdin=in_r, stdout=out_w,
                                        stderr=err)
            finally:
                os.close(in_r)
                os.close(out_w)
            with os.fdopen(out_r, "rb") as out, os.fdopen(in_w, "wb") as answer:
                if stdin_nonblocking:
                    time.sleep(late)
                try:
                    answer.write(stdin)
                    answer.close()
                except BrokenPipeError:
                    pass  # the program is gone already; its output tells why
                if stdout_nonblocking:
                    time.sleep(late)
                got = out.read()
            rc = proc.wait(timeout=120)
            err.seek(0)
            self.assertEqual((rc, err.read()), (0, b""))
        return e2e.PROGRESS.sub(b"", got)

    def test_output_to_a_full_non_blocking_pipe_is_all_written(self):
        t = self.tree
        # 200 printed hits with long names: far more than a pipe holds.
        for i in range(40):
            t.write("%02d-%s.txt" % (i, "n" * 100), "word " * 20)
        expected = e2e.run(answers(t.arg, "word", "", "n", ""))
        self.assertGreater(len(expected), 64 * 1024)
        self.assertEqual(expected.count(b"\n      \xe5\x86\x85\xe5\xae\xb9: "), 200)
        got = self.run_nonblocking(answers(t.arg, "word", "", "n", ""), stdin_nonblocking=False,
                                   stdout_nonblocking=True)
        self.assertEqual(got, expected)

    def test_answers_on_a_non_blocking_pipe_are_waited_for(self):
        t = self.tree
        t.write("f.txt", "word")
        expected = BANNER + cycle(searched(1, [(b"f.txt", self.p("f.txt"), b"word")])) + LEAVE
        for stdout_nonblocking in (False, True):
            with self.subTest(stdout_nonblocking=stdout_nonblocking):
                got = self.run_nonblocking(answers(t.arg, "word", "", "n", ""),
                                           stdin_nonblocking=True,
                                           stdout_nonblocking=stdout_nonblocking)
                self.assertEqual(got, expected)


class SpecialFiles(e2e.DialogTest):
    """FIFOs and devices named like files are counted but never opened: opening a FIFO would
    let its writer go (who then dies of SIGPIPE), and reading a device need never end."""

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("FIFOs and device links are POSIX's")
        super().setUp()

    def blocked_writer(self, fifo):
        """A process blocked in opening fifo for writing; once let go it writes and ends."""
        os.mkfifo(fifo)
        code = "import sys\nwith open(sys.argv[1], 'wb') as f:\n    f.write(b'written')\n"
        proc = subprocess.Popen([sys.executable, "-c", code, fifo], stderr=subprocess.DEVNULL)
        self.addCleanup(proc.kill)
        # Only a writer already waiting shows the fault: one that comes after the program has
        # opened and closed the FIFO simply waits on.
        deadline = time.monotonic() + 10
        while not self.waiting_in_open(proc):
            if time.monotonic() > deadline:
                self.skipTest("this system does not show where a process waits")
            time.sleep(0.01)
        return proc

    @staticmethod
    def waiting_in_open(proc):
        """Whether proc waits in opening a FIFO for a reader to come."""
        try:
            with open("/proc/%d/wchan" % proc.pid) as f:
                return f.read() == "wait_for_partner"
        except OSError:
            return False

    def test_fifos_and_links_to_devices_are_not_opened(self):
        t = self.tree
        writers = {
            "a.txt": self.blocked_writer(t.path("a.txt")),
            "b.docx": self.blocked_writer(t.path("b.docx")),
            "fifo": self.blocked_writer(t.path("fifo")),  # reached through l.txt
        }
        os.symlink(t.path("fifo"), t.path("l.txt"))
        os.symlink("/dev/zero", t.path("x.txt"))
        os.symlink("/dev/urandom", t.path("y.txt"))
        t.write("z.txt", "word")
        results = [(b"z.txt", self.p("z.txt"), b"word")]
        self.check(answers(t.arg, "word", "", "n", ""),
                   BANNER + cycle(searched(6, results)) + LEAVE)
        time.sleep(0.1)  # a writer let go would be on its way by now
        for name, proc in writers.items():
            with self.subTest(still_blocked=name):
                self.assertTrue(self.waiting_in_open(proc))
        # Still waiting for a reader: one comes, and each writer ends as it should.
        for name, proc in writers.items():
            with self.subTest(let_go=name):
                fd = os.open(t.path(name), os.O_RDONLY | os.O_NONBLOCK)
                try:
                    self.assertEqual(proc.wait(timeout=60), 0)
                    self.assertEqual(os.read(fd, 100), b"written")
                finally:
                    os.close(fd)


class NamesThePathRulesChange(e2e.DialogTest):
    """Names that Windows' usual path rules read as a device ("nul.txt") or as another folder
    ("sub." as "sub"). The walk lists them, so they are read as the files they are; the Linux
    program, to which they are plain names, finds the same."""

    RESERVED = ["nul.txt", "con.txt", "aux.txt", "prn.txt", "com1.txt", "lpt1.txt", "CONIN$.txt",
                "conout$.txt", "nul.tar.txt", "com\u00b9.txt", "aux/inner.txt"]

    def test_files_with_device_names_are_read(self):
        t = self.tree
        results = []
        for name in self.RESERVED:
            t.write(name, "word in " + name)
            results.append((name.split("/")[-1].encode(), self.p(name),
                            ("word in " + name).encode()))
        t.write("nul.docx", e2e.docx_bytes([["word in nul.docx"]]))
        results.append((b"nul.docx", self.p("nul.docx"), b"word in nul.docx "))
        # The walk's order: byte-wise by name, a folder right before its contents.
        results.sort(key=lambda r: r[1].replace(b"\\", b"/").split(b"/"))
        self.check(answers(t.arg, "word", "", "n", ""),
                   BANNER + cycle(searched(len(results), results)) + LEAVE)

    def test_folders_ending_in_a_dot_or_blank_are_not_their_siblings(self):
        t = self.tree
        files = [("sub/real.txt", "word in sub"),
                 ("sub /blank.txt", "word in sub-blank"),
                 ("sub./dot.txt", "word in sub-dot"),
                 ("sub./only_in_dot.txt", "word only in sub-dot")]
        for rel, text in files:
            t.write(rel, text)
        results = [(rel.split("/")[-1].encode(), self.p(rel), text.encode())
                   for rel, text in files]
        self.check(answers(t.arg, "word", "", "n", ""),
                   BANNER + cycle(searched(len(files), results)) + LEAVE)


def run_limited(stdin, preexec_fn=None, pass_fds=()):
    """Runs the program as e2e.run does, with a hook run in the child before it starts and
    descriptors left open for it; returns its output, progress lines stripped."""
    proc = subprocess.run(e2e.RUNNER + [e2e.PROGRAM], input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300, preexec_fn=preexec_fn,
                          pass_fds=pass_fds)
    if proc.returncode != 0 or proc.stderr:
        raise AssertionError("exit %d, stderr: %r" % (proc.returncode, proc.stderr[-2000:]))
    return e2e.PROGRESS.sub(b"", proc.stdout)


class RunningShortOfDescriptors(e2e.DialogTest):
    """A low limit on descriptors, or a parent that leaves hundreds of its own open, costs no
    file and no folder: the files opened ahead take only what is left, and whatever is opened
    when the process runs short is opened again in its turn."""

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("descriptor limits are POSIX's")
        super().setUp()
        t = self.tree
        for d in range(10):
            for f in range(30):
                t.write("d%d/f%02d.txt" % (d, f), "needle %d %d" % (d, f))
        self.stdin = answers(t.arg, "needle", "", "n", "")
        self.expected = e2e.run(self.stdin)
        self.assertIn(e2e.done(300, 300, 300), self.expected)

    def test_a_low_limit_loses_nothing(self):
        import resource
        for limit in (5, 8, 16, 24):
            with self.subTest(limit=limit):
                def lower():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
                self.assertEqual(run_limited(self.stdin, preexec_fn=lower), self.expected)

    def test_inherited_descriptors_lose_nothing(self):
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < 1024:
            self.skipTest("the hard limit on descriptors is below 1,024")
        inherited = []
        try:
            while len(inherited) < 1008:
                inherited.append(os.open(os.devnull, os.O_RDONLY))

            def lower():
                resource.setrlimit(resource.RLIMIT_NOFILE, (1024, hard))
            got = run_limited(self.stdin, preexec_fn=lower, pass_fds=inherited)
        finally:
            for fd in inherited:
                os.close(fd)
        self.assertEqual(got, self.expected)


class DeeperThanTheLongestPath(e2e.DialogTest):
    """Every file of a tree deeper than the system's longest path is found, under its whole
    path: folders are opened one inside the other, never by their paths."""

    def test_thirty_folders_of_two_hundred_characters(self):
        self.posix_only("the Windows walk's own tests go past MAX_PATH")
        t = self.tree
        rels, rel = [], ""
        for i in range(30):
            rel += "%02d%s/" % (i, "x" * 198)
            rels.append(rel + "f%02d.txt" % i)
        fd = os.open(t.rootb, os.O_RDONLY)
        try:
            for i, r in enumerate(rels):
                os.mkdir(r.split("/")[-2], dir_fd=fd)
                nfd = os.open(r.split("/")[-2], os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = nfd
                f = os.open("f%02d.txt" % i, os.O_WRONLY | os.O_CREAT, dir_fd=fd)
                os.write(f, b"needle")
                os.close(f)
        finally:
            os.close(fd)
        self.assertGreater(len(self.p(rels[-1])), 4096)
        results = [(r.split("/")[-1].encode(), self.p(r), b"needle") for r in rels]
        results.sort(key=lambda r: r[1].split(b"/"))  # the walk's order: "01x..." < "f00.txt"
        self.check(answers(t.arg, "needle", "", "n", ""),
                   BANNER + cycle(searched(30, results)) + LEAVE)


class UnwritableOutput(e2e.DialogTest):
    """Output that cannot be written ends the program: quietly when the reader went away, as
    SIGPIPE ends it, and otherwise with one line on standard error and status 1, never with the
    output lost and the status 0 of a dialog gone well."""

    def run_to_end(self, **popen):
        """Runs the program with an input that never ends, so that only the failed write can
        end it; returns its status and standard error."""
        with tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(e2e.RUNNER + [e2e.PROGRAM], stdin=subprocess.PIPE,
                                    stderr=err, **popen)
            try:
                rc = proc.wait(timeout=60)
            finally:
                proc.kill()
                proc.stdin.close()
            err.seek(0)
            return rc, err.read()

    def test_a_write_error_ends_the_program_with_one_line_on_standard_error(self):
        def closed_stdout():
            os.close(1)

        # The reason as the system words it: strerror's on POSIX; on Windows (Wine's words, the
        # test's system) the error's number, and where it says no number, any.
        with open("/dev/full", "wb") as full, open(os.devnull, "rb") as read_only:
            cases = [
                ("/dev/full", dict(stdout=full), "No space left on device", 112),
                ("closed", dict(stdout=subprocess.DEVNULL, preexec_fn=closed_stdout),
                 "Bad file descriptor", 6),
                ("open only for reading", dict(stdout=read_only), "Bad file descriptor", None),
            ]
            for what, popen, reason, windows_error in cases:
                with self.subTest(stdout=what):
                    rc, err = self.run_to_end(**popen)
                    self.assertEqual(rc, 1)
                    if not e2e.WINDOWS:
                        reason = re.escape(reason)
                    else:
                        reason = r"[ -~]+ \(error %s\)" % (windows_error or r"\d+")
                    self.assertRegex(err.decode("ascii", "replace"),
                                     r"\Aostrevo: cannot write to standard output: %s\n\Z"
                                     % reason)

    def test_a_reader_that_leaves_ends_the_program_as_sigpipe_does(self):
        def blocked():
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGPIPE})

        # However the parent left SIGPIPE, the program ends quietly and is seen as a program
        # the signal ended: killed by it, or where it stays blocked with the status a shell
        # shows for that. Windows has no SIGPIPE, and ends as if blocked.
        cases = [
            ("default", dict(), -signal.SIGPIPE),
            ("ignored", dict(restore_signals=False), -signal.SIGPIPE),  # Python ignores it
            ("blocked", dict(preexec_fn=blocked), 128 + signal.SIGPIPE),
        ]
        if e2e.WINDOWS:
            cases = [("none", dict(), 128 + signal.SIGPIPE)]
        for disposition, popen, status in cases:
            with self.subTest(sigpipe=disposition):
                with tempfile.TemporaryFile() as err:
                    proc = subprocess.Popen(e2e.RUNNER + [e2e.PROGRAM], stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=err, **popen)
                    try:
                        got = b""
                        while not got.endswith(e2e.ASK_PATH):
                            piece = proc.stdout.read1(4096)
                            self.assertTrue(piece, "the program ended before asking")
                            got += piece
                        self.assertEqual(got, BANNER + e2e.ASK_PATH)
                        proc.stdout.close()  # the reader leaves; the next prompt finds it gone
                        try:
                            proc.stdin.write(answers(self.tree.arg, "word", "", "n", ""))
                            proc.stdin.close()
                        except BrokenPipeError:
                            pass
                        rc = proc.wait(timeout=60)
                    finally:
                        proc.kill()
                    err.seek(0)
                    self.assertEqual((rc, err.read()), (status, b""))


def main():
    e2e.main()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end tests with hostile surroundings: output and input that will not wait, FIFOs and
devices among the files, Windows names that the usual path rules take for something else,
too little memory, and main parts made to cost as much memory as a main part can.

Each runs the built program like a user, as tests/e2e/run_e2e.py does, whose helpers it uses.

Usage: run_hostile.py --program PATH [--runner CMD] [--platform posix|windows] [unittest args]
"""
import fcntl
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

try:
    import resource
except ImportError:  # Windows: the memory tests skip themselves
    resource = None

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


def sanitized():
    """Whether the program was built with the address and undefined-behaviour sanitizers."""
    with open(e2e.PROGRAM, "rb") as f:
        return b"__asan_init" in f.read()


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
        # Under the sanitizers the lowest limits leave their checks no descriptor of their own
        # (UndefinedBehaviorSanitizer tests memory through a pipe), and they report what they
        # could not check.
        lowest = 7 if sanitized() else 5
        for limit in (lowest, 8, 16, 24):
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


W_HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document %s><w:body>'
          % e2e.W_NS).encode()
W_TAIL = b"</w:body></w:document>"
MAIN_PART_LIMIT = 32 << 20
NO_MEMORY = "\n  内存不足，本次搜索无法完成\n".encode()


def lying_docx(xml, declared):
    """An archive of the main part xml (deflated) whose headers both say it holds declared bytes,
    as zipfile will not write."""
    name = b"word/document.xml"
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = compressor.compress(xml) + compressor.flush()
    crc = zlib.crc32(xml)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(data), declared,
                        len(name), 0) + name
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, len(data),
                          declared, len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(data), 0)
    return local + data + central + end


def main_part_docx(xml):
    """A Word document of just its main part, deflated."""
    import io
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("word/document.xml", xml)
    return buf.getvalue()


def attribute_names():
    """Distinct attribute names, shortest first."""
    first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"
    rest = first + "0123456789.-"
    yield from first
    for a in first:
        for b in rest:
            yield a + b
    for a in first:
        for b in rest:
            for c in rest:
                yield a + b + c
    for a in first:
        for b in rest:
            for c in rest:
                for d in rest:
                    yield a + b + c + d


def run_to_the_last_enter(stdin, **kw):
    """Runs the program on stdin, a whole dialog but for the last Enter; once it waits for that,
    reads its /proc status, then lets it end. Returns its output, progress lines stripped, and
    that status (empty where there is none to read). The status is the program's own: a child
    of this large test process, measured otherwise, would count what it shared before exec."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(e2e.RUNNER + [e2e.PROGRAM], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=err, **kw)
        try:
            proc.stdin.write(stdin)
            proc.stdin.flush()
        except BrokenPipeError:
            pass  # gone already; the exit status tells why
        got = b""
        while not got.endswith(LEAVE):
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                break
            got += chunk
        status = ""
        try:
            with open("/proc/%d/status" % proc.pid) as f:
                status = f.read()
        except OSError:
            pass
        try:
            rest, _ = proc.communicate(b"\n", timeout=120)
        except BrokenPipeError:
            rest = proc.stdout.read()
            proc.wait(timeout=120)
        err.seek(0)
        if proc.returncode != 0 or err.read(1):
            err.seek(0)
            raise AssertionError("exit %d, stderr: %r" % (proc.returncode, err.read()[-2000:]))
        return e2e.PROGRESS.sub(b"", got + rest), status


def kib(status, field):
    """A memory figure of a /proc status, in KiB; 0 where it is missing."""
    m = re.search(r"^%s:\s*(\d+) kB" % field, status, re.M)
    return int(m.group(1)) if m else 0


class MemoryLimits(e2e.DialogTest):
    """Too little memory, under a real limit on the program's address space (RLIMIT_AS, as
    ulimit -v sets it): what one file cannot hold costs only that file's text beyond it, what
    the search as a whole cannot hold ends the search with a line saying so, and nothing ends the
    program. The limits are set above what the program itself needs, measured first."""

    base = None  # the peak address space of a one-keyword search, in bytes

    def setUp(self):
        if e2e.WINDOWS or resource is None:
            self.skipTest("address-space limits are POSIX's")
        # On threads glibc reserves 64 MiB of address space for each one's heap, in which much
        # more than the room given fits unseen: one heap for all, as on one thread, keeps the
        # room the measure of what can be had.
        os.environ["MALLOC_ARENA_MAX"] = "1"
        self.addCleanup(os.environ.pop, "MALLOC_ARENA_MAX", None)
        super().setUp()
        if MemoryLimits.base is None:
            MemoryLimits.base = self.peak_address_space()
        if MemoryLimits.base == 0:
            self.skipTest("this system does not show a process's peak address space")
        if MemoryLimits.base > 1 << 30:
            self.skipTest("a sanitizer's shadow memory leaves no limit to set")

    def peak_address_space(self):
        """VmPeak of the program after a one-keyword search of one small file, in bytes; 0 when
        it cannot be read."""
        t = e2e.Tree()
        try:
            t.write("a.txt", "word")
            _, status = run_to_the_last_enter(answers(t.arg, "word", "", "n"))
            return kib(status, "VmPeak") * 1024
        finally:
            t.close()

    def run_limited(self, stdin, room, base=None):
        """The program's output, progress lines stripped, with room bytes of address space
        beyond what a one-keyword search needs (base, if given, else as measured first); it must
        exit 0 with nothing on standard error."""
        limit = (base or MemoryLimits.base) + room

        def set_limit():
            _, hard = resource.getrlimit(resource.RLIMIT_AS)
            resource.setrlimit(resource.RLIMIT_AS, (limit, hard))

        proc = subprocess.run(e2e.RUNNER + [e2e.PROGRAM], input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=set_limit, timeout=120)
        self.assertEqual((proc.returncode, proc.stderr), (0, b""))
        return e2e.PROGRESS.sub(b"", proc.stdout)

    def check_document_under_limit(self, name, document, keyword, hits, room):
        """Puts the document between a.txt and z.txt, each holding keyword, and requires the
        search for it with room bytes of room to print what it prints without a limit: hits
        records. Returns that output."""
        t = self.tree
        t.write("a.txt", keyword + " in a.txt")
        t.write(name, document)
        t.write("z.txt", keyword + " in z.txt")
        script = answers(t.arg, keyword, "", "n", "")
        expected = e2e.run(script)
        self.assertEqual(expected.count("\n      位置: ".encode()), hits)
        self.assertEqual(self.run_limited(script, room), expected)
        return expected

    def test_a_document_declaring_a_huge_main_part_costs_what_it_holds(self):
        # 200 bytes that declare a main part of 33 MB: the build that made room for what was
        # declared needed 34 MiB, and ended in std::bad_alloc.
        body = b"<w:p><w:r><w:t>word in lying.docx</w:t></w:r></w:p>"
        self.check_document_under_limit(
            "lying.docx", lying_docx(W_HEAD + body + W_TAIL, 33 * 1000 * 1000), "word", 3,
            8 << 20)

    def test_a_large_main_part_whose_text_fits_gives_all_of_it(self):
        # 29.6 MB of XML and 1.6 MB of text, a hit in its first paragraph and its last: room
        # for all the XML cannot be had, so the text grows as it comes, and is all there.
        para = (b'<w:p><w:pPr><w:pStyle w:val="Body"/><w:spacing w:before="0" w:after="120"/>'
                b'<w:jc w:val="both"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii="Arial" '
                b'w:hAnsi="Arial"/><w:b/><w:sz w:val="22"/></w:rPr><w:t>paragraph %d</w:t>'
                b'</w:r></w:p>')
        parts = [W_HEAD, b"<w:p><w:r><w:t>word first</w:t></w:r></w:p>"]
        size = sum(len(p) for p in parts)
        i = 0
        while size < 29600000 - 200:
            parts.append(para % i)
            size += len(parts[-1])
            i += 1
        parts += [b"<w:p><w:r><w:t>word last</w:t></w:r></w:p>", W_TAIL]
        got = self.check_document_under_limit(
            "large.docx", main_part_docx(b"".join(parts)), "word", 4, 16 << 20)
        self.assertIn(b"word last", got)

    def test_a_text_that_must_be_lower_cased_gives_every_hit_in_little_room(self):
        # 30 MiB of text whose capitals lower-case to other bytes, with 48 MiB of room: the
        # build that lower-cased the whole text at once needed room for a copy of it, and the
        # document gave no hit; lower-cased a piece at a time, it gives all of them.
        self.check_document_under_limit(
            "m.docx", e2e.docx_bytes([["É" * (15 << 20)]]), "é", 7, 48 << 20)

    def test_a_search_that_cannot_be_held_says_so_and_the_next_one_runs(self):
        # On one thread: on several, the room is measured with the threads' stacks in it, and
        # a search whose threads cannot all start runs on one in the room they leave. (The
        # search pass's unit tests show a thread's failure ends the search on several.)
        threads = os.environ.get("OSTREVO_THREADS")
        os.environ["OSTREVO_THREADS"] = "1"
        if threads is None:
            self.addCleanup(os.environ.pop, "OSTREVO_THREADS")
        else:
            self.addCleanup(os.environ.__setitem__, "OSTREVO_THREADS", threads)
        base = self.peak_address_space()
        t = self.tree
        t.write("a.txt", "word")
        # 13,000 keywords, all that a 64 KiB answer holds: their tables take some megabytes.
        keywords = " ".join("q" + a + b + c for a in "abcdefghijklmnopqrstuvwxyz"
                            for b in "abcdefghijklmnopqrstuvwxyz"
                            for c in "abcdefghijklmnopqrstuvwxyz")[:64000].rsplit(" ", 1)[0]
        got = self.run_limited(answers(t.arg, keywords, "", "y", t.arg, "word", "", "n", ""),
                               3 << 19, base)
        # Memory runs out after the files are counted, or before when the keyword list itself
        # cannot be held.
        first = (BANNER + e2e.ASK_PATH + e2e.ASK_KEYWORDS + e2e.ASK_TYPES + e2e.STARTING
                 + e2e.COUNTING + NO_MEMORY + e2e.ASK_AGAIN)
        second = cycle(searched(1, [(b"a.txt", self.p("a.txt"), b"word")])) + LEAVE
        self.assertEqual(got.decode("utf-8", "backslashreplace"),
                         (first + second).decode("utf-8", "backslashreplace"))


class CostliestMainParts(e2e.DialogTest):
    """The main parts that cost the XML reader the most memory the 32 MiB limit allows: elements
    that only nest (each costs its name and two bytes), one start tag of distinct attributes,
    and an XML declaration of blanks. Each comes after a document that nests 10 million deep,
    whose names, once given back, made glibc grow the next ones on its heap by copying. The
    program's peak resident memory stays well under 64 MiB for each document read at once
    (about 40 MiB on a machine where a plain search takes 3.5 MiB): on threads, the two
    documents are read side by side."""

    MOST_KIB = 48 * 1024 * min(2, e2e.THREADS)

    def setUp(self):
        if e2e.WINDOWS:
            self.skipTest("a process's peak resident memory is read from Linux's /proc")
        super().setUp()

    def check_peak(self, xml):
        t = self.tree
        t.write("1.docx", main_part_docx(b"<a>" * 10000000))
        t.write("2.docx", main_part_docx(xml))
        t.write("a.txt", "word")
        got, status = run_to_the_last_enter(answers(t.arg, "word", "", "n"))
        expected = BANNER + cycle(searched(3, [(b"a.txt", self.p("a.txt"), b"word")])) + LEAVE
        self.assertEqual(got, expected)
        self.check_peak_of(status)

    def check_peak_of(self, status):
        """The peak resident memory in status (/proc/PID/status) is below MOST_KIB."""
        peak = kib(status, "VmHWM")
        if peak == 0:
            self.skipTest("this system does not show a process's peak resident memory")
        if os.environ.get("OSTREVO_SHOW_PEAKS"):
            print("peak %.1f MiB ..." % (peak / 1024), end=" ", file=sys.stderr)
        if kib(status, "VmPeak") > 1 << 20:
            self.skipTest("a sanitizer's shadow memory is resident too")
        self.assertLess(peak, self.MOST_KIB)

    @staticmethod
    def to_the_limit(unit):
        return (unit * (MAIN_PART_LIMIT // len(unit) + 1))[:MAIN_PART_LIMIT + 64]

    def test_elements_that_only_nest(self):
        self.check_peak(self.to_the_limit(b"<a>"))

    def test_elements_with_a_prefix_that_only_nest(self):
        self.check_peak(self.to_the_limit(b"<a:b>"))

    def test_elements_with_long_names_that_only_nest(self):
        self.check_peak(self.to_the_limit(b"<p:" + b"n" * 128 + b">"))

    def test_one_start_tag_of_distinct_attributes(self):
        parts = [b"<a"]
        size = 2
        for name in attribute_names():
            parts.append((' %s=""' % name).encode())
            size += len(parts[-1])
            if size > MAIN_PART_LIMIT:
                break
        self.check_peak(b"".join(parts))

    def test_an_xml_declaration_of_blanks(self):
        self.check_peak(b'<?xml version="1.0"' + b" " * MAIN_PART_LIMIT + b"?><a/>")

    def test_text_that_must_be_lower_cased_to_the_limit(self):
        # 'é' is only found in the lower-cased copy of the text: lower-casing the whole text at
        # once held two copies of its 30 MiB and peaked at about 67 MiB.
        def document(text_bytes):
            text = "É".encode() * (text_bytes // 2)
            return main_part_docx(W_HEAD + b"<w:p><w:r><w:t>" + text + b"</w:t></w:r></w:p>" +
                                  W_TAIL)

        t = self.tree
        t.write("a.docx", document(64 << 10))  # one piece: lower-cased whole, as it always was
        expected = e2e.run(answers(t.arg, "é", "", "n", ""))
        self.assertEqual(expected.count("\n      位置: ".encode()), 5)
        t.write("a.docx", document(MAIN_PART_LIMIT - 512))
        got, status = run_to_the_last_enter(answers(t.arg, "é", "", "n"))
        self.assertEqual(got, expected)
        self.check_peak_of(status)


def main():
    e2e.main()


if __name__ == "__main__":
    main()

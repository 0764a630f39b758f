#!/usr/bin/env python3
"""End-to-end tests: the built program driven like a user.

Each test builds a folder tree, feeds the program an answer script on standard input and
compares its whole standard output, progress lines stripped, with the expected bytes.

Usage: run_e2e.py --program PATH [--runner CMD] [--platform posix|windows] [unittest args]

For Windows the program runs under Wine (--runner), which shows this machine's files on drive
Z:, so the tests name their folders the way a Windows program sees them: 'Z:\\tmp\\x'.
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

PROGRAM = ""
RUNNER = []  # e.g. an emulator for a cross-built program
WINDOWS = False
# The threads the program reads files on, as OSTREVO_THREADS sets them (at most the
# processors when it is not set).
THREADS = int(os.environ.get("OSTREVO_THREADS") or os.cpu_count() or 1)

BANNER = ("\n" + "=" * 60 + "\n"
          "   本地文件搜索工具（对话式）· Ostrevo\n"
          "   按关键字搜索电脑里 txt / Word(.docx) 等文件内容\n"
          "   数据只在本机处理，不联网上传\n"
          + "=" * 60 + "\n").encode()
ASK_PATH = "① 搜索路径（回车=当前目录，也可填 C:\\ 或 D:\\work）: ".encode()
BAD_PATH = "   路径无效，请重新输入: ".encode()
ASK_KEYWORDS = "② 关键字（多个可用空格或逗号分隔，命中任一即可）: ".encode()
NO_KEYWORDS = "   关键字不能为空，请重新输入: ".encode()
ASK_TYPES = "③ 文件类型 [1]文本+Word [2]仅Word [回车默认1]: ".encode()
STARTING = "\n  开始搜索（按 Ctrl+C 可随时停止）...\n".encode()
COUNTING = "\n  正在统计文件数量...\n".encode()
NOTHING_TO_SEARCH = "  所选范围内没有可搜索的文件（类型不匹配或目录为空）\n".encode()
NOT_FOUND = "\n  未找到包含该关键字的文件\n".encode()
ASK_AGAIN = "\n继续搜索？(y=继续 / 其他=退出): ".encode()
LEAVE = "\n  再见！感谢使用 Ostrevo。\n  按回车关闭窗口...".encode()
ELLIPSIS = "…".encode()
REPLACEMENT = "\ufffd".encode()

PROGRESS = re.compile("\r  搜索进度: [^\r]*".encode())


def done(processed, total, hits):
    return "\r  搜索完成: {}/{} (100%)  命中 {} 处    \n".format(processed, total, hits).encode()


def hits_block(results, total=None):
    """The printed hit list for (name, path, snippet) triples, all bytes."""
    if not results:
        return NOT_FOUND
    count = len(results) if total is None else total
    out = "\n  ── 命中结果 {} 处 ──\n".format(count).encode()
    for i, (name, path, snippet) in enumerate(results[:200], 1):
        out += b"  [%d] " % i + name + "\n      位置: ".encode() + path
        out += "\n      内容: ".encode() + snippet + b"\n"
    if count > 200:
        out += "  …仅显示前 200 条，共 {} 条\n".format(count).encode()
    return out


def searched(total, results, processed=None):
    """Everything from the start-of-search message to the hit list."""
    processed = total if processed is None else processed
    return STARTING + COUNTING + done(processed, total, len(results)) + hits_block(results)


def cycle(body):
    """One whole question cycle whose search printed body, ending at the continue question."""
    return ASK_PATH + ASK_KEYWORDS + ASK_TYPES + body + ASK_AGAIN


W_NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def docx_bytes(paragraphs, main_part="word/document.xml"):
    """A minimal Word document whose paragraphs hold the given runs (lists of strings)."""
    body = "".join("<w:p>" + "".join('<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % run
                                      for run in runs) + "</w:p>" for runs in paragraphs)
    xml = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    xml += "<w:document %s><w:body>%s</w:body></w:document>" % (W_NS, body)
    import io
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr(main_part, xml)
    return buf.getvalue()


def b(s):
    return s.encode() if isinstance(s, str) else s


def answers(*lines):
    return b"".join(b(line) + b"\n" for line in lines)


def shown(path):
    """A path of this machine (bytes) as the program under test names it."""
    if WINDOWS:
        return b"Z:" + path.replace(b"/", b"\\")
    return path


def sep(rel):
    """A relative path written with "/" in the program's own separators."""
    rel = b(rel)
    return rel.replace(b"/", b"\\") if WINDOWS else rel


def run(stdin, cwd=None, program=None, as_user=None, timeout=120):
    cmd = RUNNER + [program or PROGRAM]
    if as_user is not None:
        cmd = ["setpriv", "--reuid=%d" % as_user, "--regid=%d" % as_user, "--clear-groups"] + cmd
    proc = subprocess.run(cmd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          cwd=cwd, timeout=timeout)
    if proc.returncode != 0 or proc.stderr:
        raise AssertionError("exit %d, stderr: %r" % (proc.returncode, proc.stderr[-2000:]))
    return PROGRESS.sub(b"", proc.stdout)


class Tree:
    """A temporary folder tree that removes itself, however deep it got."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="ostrevo-e2e-")
        self.rootb = self.root.encode()
        self.arg = shown(self.rootb).decode()  # the root as the user types it

    def shown(self, rel):
        """The path of rel below the root as the program names it."""
        return shown(self.path(rel))

    def path(self, rel):
        return os.path.join(self.rootb, b(rel))

    def write(self, rel, content):
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(b(content))
        return p

    def mkdir(self, rel):
        os.makedirs(self.path(rel), exist_ok=True)
        return self.path(rel)

    def close(self):
        remove_tree(self.rootb)


def remove_tree(top):
    """Removes a tree one folder at a time through descriptors, holding one at a time, so a tree
    deeper than any path the system accepts goes too, and folders without rights as well."""
    os.chmod(top, 0o700)
    names = []  # the folders below top that fd stands in
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    try:
        while True:
            child = None
            for entry in os.listdir(fd):
                st = os.stat(entry, dir_fd=fd, follow_symlinks=False)
                if stat.S_ISDIR(st.st_mode):
                    child = entry
                    break
                os.unlink(entry, dir_fd=fd)
            if child is not None:
                os.chmod(child, 0o700, dir_fd=fd)
                nfd = os.open(child, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = nfd
                names.append(child)
                continue
            if not names:
                break
            parent = os.open("..", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = parent
            os.rmdir(names.pop(), dir_fd=fd)
    finally:
        os.close(fd)
    os.rmdir(top)


class DialogTest(unittest.TestCase):
    """A temporary tree per test and a check of the program's whole output."""
    maxDiff = None

    def setUp(self):
        self.tree = Tree()
        self.addCleanup(self.tree.close)

    def check(self, stdin, expected, **kw):
        got = run(stdin, **kw)
        self.assertEqual(got.decode("utf-8", "backslashreplace"),
                         expected.decode("utf-8", "backslashreplace"))
        self.assertEqual(got, expected)

    def p(self, rel):
        return self.tree.shown(rel)

    def posix_only(self, why):
        if WINDOWS:
            self.skipTest(why)


class E2E(DialogTest):
    # --- a whole dialog ---------------------------------------------------------------

    def test_normal_cycle(self):
        t = self.tree
        t.write("a.txt", "Hello World\nthe BUDGET is 报告 here\r\nmore budget\n")
        t.write("sub/B.TXT", "budget\tline")
        t.write("c.png", "budget")
        t.mkdir("old.txt")
        t.write("notes.md", "nothing here")
        flat = "Hello World the BUDGET is 报告 here more budget ".encode()
        results = [
            (b"a.txt", self.p("a.txt"), flat),
            (b"a.txt", self.p("a.txt"), flat),
            (b"a.txt", self.p("a.txt"), flat),
            (b"B.TXT", self.p("sub/B.TXT"), b"budget\tline"),
        ]
        self.check(answers(t.arg, "报告, Budget", "", "n", ""),
                   BANNER + cycle(searched(3, results)) + LEAVE)

    def test_two_cycles_y_goes_on_and_yes_leaves(self):
        t = self.tree
        t.write("one.txt", "alpha")
        t.write("two.log", "beta")
        first = cycle(searched(2, [(b"one.txt", self.p("one.txt"), b"alpha")]))
        second = cycle(searched(2, [(b"two.log", self.p("two.log"), b"beta")]))
        self.check(answers(t.arg, "ALPHA", "1", " Y ", t.arg, "beta", "", "yes", ""),
                   BANNER + first + second + LEAVE)

    def test_empty_path_answer_searches_the_current_folder(self):
        t = self.tree
        t.write("here.txt", "found it")
        results = [(b"here.txt", self.p("here.txt"), b"found it")]
        self.check(answers("", "found", "", "n"), BANNER + cycle(searched(1, results)) + LEAVE,
                   cwd=t.root)

    def test_invalid_paths_are_asked_again(self):
        t = self.tree
        t.write("f.txt", "x")
        script = answers(t.shown("missing"), t.shown("f.txt"), '"%s"' % t.arg,
                         t.arg.encode() + b"\0", t.arg, "x", "", "n")
        expected = (BANNER + ASK_PATH + BAD_PATH * 4 + ASK_KEYWORDS + ASK_TYPES
                    + searched(1, [(b"f.txt", self.p("f.txt"), b"x")]) + ASK_AGAIN + LEAVE)
        self.check(script, expected)

    def test_empty_keywords_are_asked_again_and_separators_alone_find_nothing(self):
        t = self.tree
        t.write("f.txt", "a,b")
        script = answers(t.arg, "", "  \u3000 ", ",，", "", "n")
        expected = (BANNER + ASK_PATH + ASK_KEYWORDS + NO_KEYWORDS * 2 + ASK_TYPES
                    + searched(1, []) + ASK_AGAIN + LEAVE)
        self.check(script, expected)

    def test_word_only_mode_skips_plain_text(self):
        t = self.tree
        t.write("a.txt", "word")
        t.write("b/c.md", "word")
        body = STARTING + COUNTING + NOTHING_TO_SEARCH + NOT_FOUND
        for choice in (" 2 ",):
            self.check(answers(t.arg, "word", choice, "n"), BANNER + cycle(body) + LEAVE)
        # Only the exact answer 2 means Word documents only.
        found = searched(2, [(b"a.txt", self.p("a.txt"), b"word"),
                             (b"c.md", self.p("b/c.md"), b"word")])
        for choice in ("02", "3", "abc", "22"):
            self.check(answers(t.arg, "word", choice, "n"), BANNER + cycle(found) + LEAVE)

    def test_at_most_200_hits_are_printed(self):
        t = self.tree
        for i in range(50):
            t.write("f%02d.txt" % i, "hit hit hit hit hit hit")
        results = [(b"f%02d.txt" % (i // 5), self.p("f%02d.txt" % (i // 5)),
                    b"hit hit hit hit hit hit") for i in range(250)]
        body = STARTING + COUNTING + done(50, 50, 250) + hits_block(results)
        out = run(answers(t.arg, "hit", "", "n"))
        self.assertEqual(out, BANNER + cycle(body) + LEAVE)
        self.assertIn("  ── 命中结果 250 处 ──\n".encode(), out)
        self.assertIn("  [200] f39.txt\n".encode(), out)
        self.assertNotIn(b"  [201] ", out)
        self.assertIn("  …仅显示前 200 条，共 250 条\n".encode(), out)

    def test_answers_with_crlf_line_ends(self):
        t = self.tree
        t.write("中文目录/报告.txt", "年度预算报告")
        results = [("报告.txt".encode(), self.p("中文目录/报告.txt"), "年度预算报告".encode())]
        script = (t.arg + "\r\n预算\r\n\r\nn\r\n\r\n").encode()
        self.check(script, BANNER + cycle(searched(1, results)) + LEAVE)

    # --- the end of input ends the dialog -----------------------------------------------

    def test_end_of_input_at_each_question(self):
        t = self.tree
        t.write("f.txt", "word")
        found = searched(1, [(b"f.txt", self.p("f.txt"), b"word")])
        cases = [
            (b"", BANNER + ASK_PATH + ASK_KEYWORDS + LEAVE),
            (answers(t.arg), BANNER + ASK_PATH + ASK_KEYWORDS + LEAVE),
            (answers(t.arg, ""), BANNER + ASK_PATH + ASK_KEYWORDS + NO_KEYWORDS + LEAVE),
            (answers(t.arg, "word"), BANNER + cycle(found) + LEAVE),
            (answers(t.arg, "word", "1"), BANNER + cycle(found) + LEAVE),
            (answers(t.arg, "word", "1", "y"), BANNER + cycle(found) + ASK_PATH + ASK_KEYWORDS
             + LEAVE),
            # The last line needs no line feed.
            ((t.arg + "\nword\n1\nn").encode(), BANNER + cycle(found) + LEAVE),
            # A line longer than 64 KiB ends the input.
            (answers(t.arg, "w" * 70000, "word", "1", "n"),
             BANNER + ASK_PATH + ASK_KEYWORDS + LEAVE),
        ]
        for stdin, expected in cases:
            with self.subTest(stdin=stdin[:80]):
                self.check(stdin, expected, cwd=t.root)

    def test_end_of_input_in_a_vanished_current_folder(self):
        self.posix_only("Windows keeps a process's current folder from being removed")
        gone = self.tree.mkdir("gone")
        # The empty answer names a current folder that no longer exists: nothing to ask again.
        proc_cwd = gone
        child = subprocess.Popen(RUNNER + [PROGRAM], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=proc_cwd)
        os.rmdir(gone)
        out, err = child.communicate(b"", timeout=60)
        self.assertEqual((child.returncode, err), (0, b""))
        self.assertEqual(PROGRESS.sub(b"", out), BANNER + ASK_PATH + LEAVE)

    # --- files the search meets ------------------------------------------------------------

    def test_fifo_counts_but_never_blocks(self):
        self.posix_only("Windows has no FIFOs in its file system")
        t = self.tree
        os.mkfifo(t.path("pipe.txt"))
        t.write("z.txt", "word")
        self.check(answers(t.arg, "word", "", "n"),
                   BANNER + cycle(searched(2, [(b"z.txt", self.p("z.txt"), b"word")])) + LEAVE)

    def test_unreadable_folder_and_file_are_passed_over(self):
        self.posix_only("Wine runs with the rights of the user who started it")
        t = self.tree
        t.write("closed/inner.txt", "word")
        t.write("locked.txt", "word")
        t.write("open.txt", "word")
        program = PROGRAM
        user = None
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("running as root without setpriv: rights cannot be taken away")
            # Root reads everything, so this one runs as nobody, from a copy it may execute.
            user = 65534
            program = os.path.join(t.root, "ostrevo-copy")
            shutil.copy(PROGRAM, program)
            os.chmod(program, 0o755)
            os.chmod(t.root, 0o755)
            os.chmod(t.path("closed"), 0)
            os.chmod(t.path("locked.txt"), 0)
        else:
            os.chmod(t.path("closed"), 0)
            os.chmod(t.path("locked.txt"), 0)
        results = [(b"open.txt", self.p("open.txt"), b"word")]
        self.check(answers(t.arg, "word", "", "n"), BANNER + cycle(searched(2, results)) + LEAVE,
                   program=program, as_user=user)

    def test_control_characters_in_text_and_names_reach_the_terminal_defused(self):
        t = self.tree
        # Windows names cannot hold control characters; there only the text carries them.
        raw = b"evil.txt" if WINDOWS else b"evil\x1b[2Jname\x07.txt"
        t.write(raw, b"key \x1b]0;title\x07 \xc2\x9b1m end\x7f")
        name = raw.replace(b"\x1b", REPLACEMENT).replace(b"\x07", REPLACEMENT)
        snippet = (b"key " + REPLACEMENT + b"]0;title" + REPLACEMENT + b" " + REPLACEMENT
                   + b"1m end" + REPLACEMENT)
        path = shown(t.rootb + b"/" + name)
        self.check(answers(t.arg, "KEY", "", "n"),
                   BANNER + cycle(searched(1, [(name, path, snippet)])) + LEAVE)

    def test_line_feed_in_a_file_name(self):
        self.posix_only("Windows names cannot hold control characters")
        t = self.tree
        t.write(b"two\nlines.txt", b"key")
        name = b"two" + REPLACEMENT + b"lines.txt"
        self.check(answers(t.arg, "key", "", "n"),
                   BANNER + cycle(searched(1, [(name, t.rootb + b"/" + name, b"key")])) + LEAVE)

    def test_names_that_are_not_utf8_are_shown_as_they_are(self):
        self.posix_only("Windows names are UTF-16")
        t = self.tree
        t.write(b"bad\xff\xfe.txt", b"key")
        name = b"bad\xff\xfe.txt"
        self.check(answers(t.arg, "key", "", "n"),
                   BANNER + cycle(searched(1, [(name, t.rootb + b"/" + name, b"key")])) + LEAVE)

    def test_binary_file_with_a_text_extension(self):
        t = self.tree
        blob = bytes(range(256)) * 4 + b"KEY" + bytes(range(255, -1, -1))
        t.write("blob.txt", blob)
        out = run(answers(t.arg, "key", "", "n"))
        self.assertIn(done(1, 1, 1), out)
        self.assertTrue(out.endswith(ASK_AGAIN + LEAVE))

    def test_big_file_is_searched_in_its_first_two_megabytes_only(self):
        t = self.tree
        t.write("big.log", b"x" * ((3 << 20) - 100) + b"needle")
        t.write("big2.log", b"x" * (3 << 20) + b"needle")
        self.check(answers(t.arg, "needle", "", "n"),
                   BANNER + cycle(searched(2, [])) + LEAVE)

    def test_hits_at_the_read_edges_and_the_cap(self):
        # Plain text is read in pieces of 256 KiB: a keyword holding another, cut by a piece
        # edge, must still come first. At the 2 MiB cap the cut is for good. The snippets
        # are measured with the first keyword, whichever one was found.
        t = self.tree
        cap = 2 << 20
        texts = {}
        for name, size, at in [("cap-cut.txt", cap + 1000, cap - 5),
                               ("cap-end.txt", cap + 1000, cap - 6),
                               ("edge.txt", 300000, (256 << 10) - 4)]:
            body = bytearray(b"0123456789" * (size // 10))
            body[at:at + 6] = b"abcdef"
            t.write(name, bytes(body))
            texts[name] = bytes(body[:cap])
        hits = {"cap-cut.txt": [cap - 3],
                "cap-end.txt": [cap - 6, cap - 4],
                "edge.txt": [(256 << 10) - 4, (256 << 10) - 2]}

        def snippet(text, position, length):
            start = max(0, position - 60)
            end = min(len(text), position + length + 60)
            return ((ELLIPSIS if start > 0 else b"") + text[start:end]
                    + (ELLIPSIS if end < len(text) else b""))

        body = b""
        for keywords in ["abcdef, cd", "cd abcdef"]:
            length = len(keywords.split()[0].rstrip(","))
            results = [(name.encode(), self.p(name), snippet(texts[name], at, length))
                       for name in sorted(hits) for at in hits[name]]
            body += cycle(searched(3, results))
        self.check(answers(t.arg, "abcdef, cd", "", "y", t.arg, "cd abcdef", "", "n", ""),
                   BANNER + body + LEAVE)

    def test_root_that_is_a_link_to_a_folder_is_searched(self):
        t = self.tree
        t.write("real/f.txt", "word")
        os.symlink(t.path("real"), t.path("link"))
        os.symlink(t.path("real"), t.path("real/loop.txt"))  # qualifies, gives no text
        results = [(b"f.txt", t.shown("link/f.txt"), b"word")]
        self.check(answers(t.shown("link"), "word", "", "n"),
                   BANNER + cycle(searched(2, results)) + LEAVE)

    def test_relative_root_paths_are_cleaned(self):
        t = self.tree
        t.write("d/e/f.txt", "word")
        results = [(b"f.txt", sep("d/e/f.txt"), b"word")]
        self.check(answers("./d/../d/", "word", "", "n"),
                   BANNER + cycle(searched(1, results)) + LEAVE, cwd=t.root)

    def test_very_deep_tree(self):
        self.posix_only("a Windows path holds at most 32,767 characters; "
                        "WindowsPaths.test_paths_longer_than_max_path goes as deep as it may")
        t = self.tree
        t.write("top.txt", "word")
        fd = os.open(t.rootb, os.O_RDONLY)
        try:
            for _ in range(10000):
                os.mkdir("d", dir_fd=fd)
                nfd = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = nfd
        finally:
            os.close(fd)
        self.check(answers(t.arg, "word", "", "n"),
                   BANNER + cycle(searched(1, [(b"top.txt", self.p("top.txt"), b"word")]))
                   + LEAVE)


    def test_links_below_the_root_are_not_followed(self):
        # Made the Unix way: Wine 8 cannot make links itself ('mklink' fails), and it lists a
        # Unix link as a reparse point, as Windows lists a symbolic link or junction.
        t = self.tree
        t.write("real/f.txt", "word")
        os.symlink(t.path("real"), t.path("folder-link"))
        os.symlink(t.path("real"), t.path("folder-link.txt"))  # qualifies, gives no text
        os.symlink(t.path("real/f.txt"), t.path("file-link.txt"))  # read through
        results = [(b"file-link.txt", self.p("file-link.txt"), b"word"),
                   (b"f.txt", self.p("real/f.txt"), b"word")]
        self.check(answers(t.arg, "word", "", "n"),
                   BANNER + cycle(searched(3, results)) + LEAVE)


class WindowsPaths(DialogTest):
    """What only Windows paths have: drives, both separators, long paths."""

    def setUp(self):
        if not WINDOWS:
            self.skipTest("Windows paths")
        super().setUp()

    def test_drive_relative_and_slashed_roots(self):
        t = self.tree
        t.write("a.txt", "word")
        t.write("sub/b.txt", "word")
        every = [(b"a.txt", b"Z:a.txt"), (b"b.txt", b"Z:sub\\b.txt")]
        sub_only = [(b"b.txt", b"z:sub\\b.txt")]
        rooted = [(b"b.txt", t.shown("sub/b.txt"))]
        cases = [
            # The current folder of drive Z: is the tree, as the program was started there.
            ("Z:", every),
            ("Z:.", every),
            ("z:sub\\..\\sub", sub_only),
            # Typed with "/", printed with "\\".
            (t.arg.replace("\\", "/") + "/sub/", rooted),
        ]
        for root, found in cases:
            with self.subTest(root=root):
                results = [(name, path, b"word") for name, path in found]
                self.check(answers(root, "word", "", "n"),
                           BANNER + cycle(searched(len(found), results)) + LEAVE, cwd=t.root)

    def test_paths_longer_than_max_path(self):
        t = self.tree
        # Six folders of 50 Chinese characters: over 300 UTF-16 units, over 900 UTF-8 bytes.
        deep = "/".join(("目录%d" % i) + "深" * 48 for i in range(6))
        t.write("top.txt", "年度预算")
        t.write(deep + "/报告.txt", "年度预算报告")
        self.assertGreater(len(t.shown(deep).decode()), 300)
        bottom = [("报告.txt".encode(), t.shown(deep + "/报告.txt"), "年度预算报告".encode())]
        top = [(b"top.txt", t.shown("top.txt"), "年度预算".encode())]
        self.check(answers(t.arg, "预算", "", "n"),
                   BANNER + cycle(searched(2, top + bottom)) + LEAVE)
        # The long folder itself as the root.
        self.check(answers(t.shown(deep), "预算", "", "n"),
                   BANNER + cycle(searched(1, bottom)) + LEAVE)

    def test_tree_deeper_than_any_path_is_searched_whole(self):
        # Thirty folders of 200-character names, a file in each: paths of over 6,000
        # characters, beyond MAX_PATH and beyond what Linux takes, so that under Wine only
        # opening each folder and file relative to the folder above reaches them all.
        t = self.tree
        names = ["d" * 197 + "%03d" % level for level in range(1, 31)]
        fd = os.open(t.rootb, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for level, name in enumerate(names, 1):
                os.mkdir(name, dir_fd=fd)
                nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = nfd
                ffd = os.open("z.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
                os.write(ffd, b"word %d" % level)
                os.close(ffd)
        finally:
            os.close(fd)
        # As typed, and in the "\\?\" form that lifts the limit of path-based calls.
        for root in (t.arg, "\\\\?\\" + t.arg):
            with self.subTest(root=root):
                # Each folder's subfolder comes before its file: the deepest file first.
                results = [(b"z.txt", ("\\".join([root] + names[:level]) + "\\z.txt").encode(),
                            b"word %d" % level) for level in range(30, 0, -1)]
                self.assertGreater(len(results[0][1]), 6000)
                self.check(answers(root, "word", "", "n"),
                           BANNER + cycle(searched(30, results)) + LEAVE)


class WordDocuments(DialogTest):
    def make_tree(self):
        t = self.tree
        t.write("notes.txt", "budget in plain text")
        t.write("report.docx", docx_bytes([["年度", "预算"], ["Bu", "dg", "et &amp; plan"]]))
        t.write("sub/Old.DOCX", docx_bytes([["no keyword here"]]))
        t.write("wrong-case.docx", docx_bytes([["budget"]], main_part="Word/Document.xml"))
        t.write("plain.docx", "budget, but not a ZIP archive")

    def test_word_only_mode_reads_documents(self):
        self.make_tree()
        t = self.tree
        # The document's text: runs joined, a line feed after each paragraph.
        snippet = "年度预算 Budget & plan ".encode()
        results = [(b"report.docx", self.p("report.docx"), snippet)]
        self.check(answers(t.arg, "budget", "2", "n"),
                   BANNER + cycle(searched(4, results)) + LEAVE)

    def test_mixed_mode_reads_both(self):
        self.make_tree()
        t = self.tree
        results = [(b"notes.txt", self.p("notes.txt"), b"budget in plain text"),
                   (b"report.docx", self.p("report.docx"), "年度预算 Budget & plan ".encode())]
        self.check(answers(t.arg, "BUDGET", "", "n"),
                   BANNER + cycle(searched(5, results)) + LEAVE)
        results = [(b"report.docx", self.p("report.docx"), "年度预算 Budget & plan ".encode())]
        self.check(answers(t.arg, "预算", "", "n"),
                   BANNER + cycle(searched(5, results)) + LEAVE)


def main():
    global PROGRAM, RUNNER, WINDOWS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--platform", choices=("posix", "windows"), default="posix")
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    WINDOWS = args.platform == "windows"
    RUNNER = args.runner.split() if args.runner else []
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

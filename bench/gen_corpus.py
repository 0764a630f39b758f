#!/usr/bin/env python3
"""Builds the benchmark corpus: two folder trees under OUT, the same bytes for the same seed.

  OUT/code/  a source tree: tens of thousands of .c/.h/.py/.js files (and some .cpp, .java,
             .ts, .json, .md) in folders up to ten levels deep, plus a few files the search
             does not read (.cc, .go, .rs, .o, Makefile, ...).
  OUT/docs/  a documents folder: Chinese and English prose in .txt/.md/.csv/.log (some with
             upper- or mixed-case extensions), a few large logs above the 2 MiB read limit,
             Word documents (.docx), and many files the search does not read (.jpg/.png/.zip/
             .pdf of random bytes, files without an extension, backups).
  OUT/huge/  one Word document whose main part is a single text run of about 40 MiB.
  OUT/include/  a copy of a real tree of many small files, /usr/include by default (its
             regular files and folders; links are left out).

The Word documents are copies, under new names, of documents made by LibreOffice: the small
ones of tests/fixtures/docx and the larger ones of bench/docx. A copy that gets a keyword is
the same archive with the text of some <w:t> elements of its main part rewritten.

A keyword is planted, in mixed letter case, in a small fraction of the files each tree's
search reads; the keywords occur nowhere else, save where the copied tree holds one already
(the manifest counts those files too). OUT/manifest.json records the settings, the
counts, the byte totals and the planted files, and lets a caller skip regenerating an
unchanged corpus (--reuse).

Python standard library only. Every random choice comes from random.Random seeded with the
seed and the tree's name, and files are written in a fixed order, so a seed always gives a
byte-identical tree (include/ is the same as long as its source is).
"""

import argparse
import glob
import hashlib
import importlib.util
import io
import json
import os
import random
import re
import shutil
import sys
import zipfile

# Must match the program's set of plain-text extensions.
TEXT_EXTENSIONS = frozenset(
    ".txt .md .log .csv .json .html .htm .xml .ini .conf .py .js .css .sql .yml .yaml .bat "
    ".sh .vbs .ts .tsx .java .c .cpp .h".split()
)
READ_LIMIT = 2 * 1024 * 1024
DOCX_READ_LIMIT = 32 * 1024 * 1024  # of a Word document's main part
MAIN_PART = "word/document.xml"
HITS_PER_FILE = 5
MAX_RESULTS = 500

HERE = os.path.dirname(os.path.abspath(__file__))
DOCX_SEED_DIRS = [os.path.join(HERE, "..", "tests", "fixtures", "docx"), os.path.join(HERE, "docx")]

CODE_KEYWORD = "frobnicate"
DOCS_KEYWORD_ZH = "蝴蝶兰"
DOCS_KEYWORD_EN = "larkspur"

# ---------------------------------------------------------------------------------------------
# Vocabularies

CODE_WORDS = """
buffer count index node list map value key size len ptr data state ctx config handle request
response client server stream parse token error status result item entry table hash queue
stack tree graph path file name type kind mode flag mask offset limit timeout retry cache pool
thread lock mutex event signal socket packet frame header payload codec encode decode read
write open close init free alloc create destroy update insert remove find lookup get set apply
build load store flush sync reset start stop run process dispatch emit render draw layout
widget window view model user account session auth policy rule filter match pattern format
print log trace debug metric stat sample batch chunk block page segment region range span
slice vector array matrix point rect color image pixel font glyph text string char byte word
line column row cell field record schema query cursor shard replica leader peer route link
edge vertex weight score rank order sort merge split join group reduce scan walk visit source
target input output reader writer parser lexer symbol scope module package import export
option arg param env local global shared unique owner child parent root leaf left right next
prev first last head tail begin end min max sum avg total delta step tick clock timer deadline
""".split()

CODE_DIRS = """
src lib core util utils net io test tests include internal api cmd pkg tools scripts docs
vendor third_party common base platform ui model view controller service handler config
parser codec storage cache auth http rpc db proto runtime compiler kernel driver plugins
components widgets server client shared legacy experimental build cmake fixtures examples
""".split()

EN_WORDS = """
the of and to in is was for on that with as by at from this be are it an or have not but
which had were all their has one been more they would there will can also when other into
some than time only could new these two may first then do any like my now over such our man
me even most made after also did many before must through back years where much your way
well down should because each just those people how too little state good very make world
still own see men work long here get both between life being under never day same another
know while last might us great old year off come since against go came right used take three
states himself few house use during without again place around however home small found
thought went say part once general high upon school every does got united left number course
war until always away something fact though water less public put think almost hand enough
far took head yet government system better set told nothing night end why called didn't eyes
find going look asked later knew point next program city business give group toward young
days let room president side social given present several order national possible rather
second face per among form important often things looking early white case john become large
big need four within felt along children saw best church ever least power development light
report meeting budget quarter project schedule review summary travel invoice receipt contract
""".split()

ZH_WORDS = """
我们 你们 他们 这个 那个 什么 没有 可以 一个 已经 因为 所以 但是 如果 还是 或者 而且 然后
时候 现在 今天 明天 昨天 上午 下午 晚上 工作 学习 生活 问题 方法 情况 需要 进行 发展 经济
社会 国家 公司 部门 项目 计划 会议 报告 总结 记录 安排 时间 地方 城市 北京 上海 广州 深圳
客户 合同 价格 数量 质量 服务 产品 市场 销售 管理 技术 系统 数据 文件 资料 信息 网络 电脑
手机 软件 硬件 设备 用户 朋友 家人 孩子 老师 学生 医生 同事 领导 经理 员工 团队 组织 活动
旅行 酒店 机票 火车 天气 春天 夏天 秋天 冬天 早饭 午饭 晚饭 周末 假期 节日 生日 健康 运动
读书 笔记 电影 音乐 文章 故事 历史 文化 科学 教育 研究 分析 结果 目标 任务 进度 预算 费用
收入 支出 发票 付款 银行 账户 邮件 电话 地址 联系 通知 确认 修改 提交 审核 批准 完成 开始
结束 继续 重要 必须 应该 希望 认为 觉得 知道 发现 决定 考虑 讨论 解决 提高 增加 减少 保持
检查 准备 参加 负责 支持 帮助 提供 使用 选择 比较 特别 非常 比较 一直 经常 有时 马上 终于
的 了 在 是 和 有 也 就 都 要 会 对 到 说 去 看 把 被 让 给 从 向 比 很 更 最 还 又 再 只
""".split()
ZH_SURNAMES = "王 李 张 刘 陈 杨 赵 黄 周 吴 徐 孙 胡 朱 高 林 何 郭 马 罗".split()
ZH_GIVEN = "伟 芳 娜 敏 静 丽 强 磊 军 洋 勇 艳 杰 娟 涛 明 超 秀 霞 平 刚 桂 英 华 玉 萍 红".split()
ZH_CITIES = "北京 上海 广州 深圳 杭州 成都 武汉 南京 西安 重庆 苏州 天津 长沙 青岛".split()

DOC_DIRS_ZH = """
工作 项目资料 会议纪要 合同 财务 报销 旅行 读书笔记 学习 备份 归档 下载 桌面 个人 家庭 孩子
培训 客户资料 周报 月报 年度总结 招聘 采购 供应商 产品 设计 日志 临时
""".split()
DOC_DIRS_EN = """
Documents Projects Archive Finance Travel Notes Reports Meetings Personal Downloads Backup
Work Clients Invoices Logs Drafts Misc Scans Exports Receipts
""".split()
DOC_STEMS_ZH = """
会议记录 工作总结 读书笔记 项目计划 周报 月报 采购清单 报销明细 客户名单 旅行计划 学习笔记
合同草稿 需求说明 测试报告 年度预算 通讯录 待办事项 日记 备忘录 操作手册
""".split()
DOC_STEMS_EN = """
notes report summary plan minutes budget invoice todo journal draft meeting readme changelog
export contacts schedule checklist expenses inventory agenda
""".split()

# Files that the search does not read.
OTHER_BINARY = [(".jpg", b"\xff\xd8\xff\xe0"), (".png", b"\x89PNG\r\n\x1a\n"),
                (".zip", b"PK\x03\x04"), (".pdf", b"%PDF-1.7\n")]


def check_vocabularies():
    """The keywords must occur only where they are planted."""
    for words in (CODE_WORDS, EN_WORDS, CODE_DIRS):
        for w in words:
            assert CODE_KEYWORD not in w.lower() and DOCS_KEYWORD_EN not in w.lower(), w
    zh_text = "".join(ZH_WORDS + ZH_SURNAMES + ZH_GIVEN + ZH_CITIES + DOC_STEMS_ZH + DOC_DIRS_ZH)
    for ch in DOCS_KEYWORD_ZH:
        assert ch not in zh_text, ch


# ---------------------------------------------------------------------------------------------
# Shared helpers


def is_text_file(name):
    dot = name.rfind(".")
    return dot >= 0 and name[dot:].lower() in TEXT_EXTENSIONS


def log_uniform(rng, lo, hi):
    return int(lo * (hi / lo) ** rng.random())


def pick_size(rng, bands):
    """bands: [(probability, lo, hi)], sizes log-uniform within the band."""
    r = rng.random()
    for p, lo, hi in bands:
        if r < p:
            return log_uniform(rng, lo, hi)
        r -= p
    p, lo, hi = bands[-1]
    return log_uniform(rng, lo, hi)


def fill(rng, pool, size, head=""):
    """About size bytes: head, then pieces of pool (encoded text), cut back to a whole line."""
    parts = [head.encode()]
    n = len(parts[0])
    while n < size:
        piece = rng.choice(pool)
        parts.append(piece)
        n += len(piece)
    data = b"".join(parts)
    if len(data) > size:
        cut = data.rfind(b"\n", 0, size)
        data = data[: cut + 1] if cut > 0 else data[:size]
    return data


def plant(rng, data, forms, count):
    """Inserts count lines carrying the keyword, in one of its forms, at line starts."""
    for _ in range(count):
        line = rng.choice(forms).encode() + b"\n"
        pos = rng.randrange(len(data) + 1)
        nl = data.rfind(b"\n", 0, pos)
        at = nl + 1 if nl >= 0 else 0
        data = data[:at] + line + data[at:]
    return data


def make_dirs(rng, names, count, max_depth, fresh_name):
    """A random folder tree: each new folder goes under an existing one above max_depth.

    Returns relative paths ('' is the root), parents before children.
    """
    dirs = [("", 0)]
    open_dirs = [0]
    children = {"": set()}
    for _ in range(count):
        parent, depth = dirs[rng.choice(open_dirs)]
        name = fresh_name(rng, names, children[parent])
        path = f"{parent}/{name}" if parent else name
        children[parent].add(name)
        children[path] = set()
        dirs.append((path, depth + 1))
        if depth + 1 < max_depth:
            open_dirs.append(len(dirs) - 1)
    return [d for d, _ in dirs]


def unique_name(rng, names, taken, make=None):
    base = make() if make else rng.choice(names)
    name, i = base, 2
    while name in taken:
        name = f"{base}_{i}"
        i += 1
    return name


class Tree:
    """Writes one tree and keeps its totals."""

    def __init__(self, root):
        self.root = root
        self.files = 0
        self.bytes = 0
        self.qualifying = 0
        self.qualifying_bytes = 0
        self.read_bytes = 0  # bytes the search reads: each qualifying file up to the limit
        self.planted = []
        self.taken = {}
        # Word documents: their count, archive bytes, main-part bytes (up to the read limit),
        # the ones holding a keyword and the hits a Word-only search finds in each of those.
        self.docx = {"files": 0, "bytes": 0, "main_part_bytes": 0, "largest_main_part": 0,
                     "planted_files": [], "hits": []}

    def mkdirs(self, dirs):
        """dirs: relative paths, parents first; files get names no folder has."""
        for d in dirs:
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
            self.taken[d] = set()
            if d:
                parent, _, name = d.rpartition("/")
                self.taken[parent].add(name)

    def file_name(self, rng, d, stem, ext):
        taken = self.taken[d]
        name, i = stem + ext, 2
        while name in taken:
            name = f"{stem}_{i}{ext}"
            i += 1
        taken.add(name)
        return name

    def write(self, d, name, data, planted=False):
        rel = f"{d}/{name}" if d else name
        with open(os.path.join(self.root, rel), "wb") as f:
            f.write(data)
        self.files += 1
        self.bytes += len(data)
        if is_text_file(name):
            self.qualifying += 1
            self.qualifying_bytes += len(data)
            self.read_bytes += min(len(data), READ_LIMIT)
        if planted:
            self.planted.append(rel)

    def write_docx(self, d, name, data, main_part_bytes, hits):
        """A Word document; it qualifies in both modes, and the search reads its main part."""
        rel = f"{d}/{name}" if d else name
        with open(os.path.join(self.root, rel), "wb") as f:
            f.write(data)
        self.files += 1
        self.bytes += len(data)
        self.qualifying += 1
        self.qualifying_bytes += len(data)
        self.read_bytes += min(main_part_bytes, DOCX_READ_LIMIT)
        self.docx["files"] += 1
        self.docx["bytes"] += len(data)
        self.docx["main_part_bytes"] += min(main_part_bytes, DOCX_READ_LIMIT)
        self.docx["largest_main_part"] = max(self.docx["largest_main_part"], main_part_bytes)
        if hits:
            self.docx["planted_files"].append(rel)
            self.docx["hits"].append((rel, hits))

    def summary(self):
        out = {
            "files": self.files,
            "bytes": self.bytes,
            "qualifying_files": self.qualifying,
            "qualifying_bytes": self.qualifying_bytes,
            "read_bytes": self.read_bytes,
            "planted_files": sorted(self.planted),
        }
        if self.docx["files"]:
            docx = dict(self.docx)
            docx["planted_files"] = sorted(docx["planted_files"])
            # A Word-only search makes no more than 500 records, in whatever order it walks.
            docx["expected_hits"] = min(MAX_RESULTS, sum(n for _, n in docx.pop("hits")))
            out["docx"] = docx
        return out


# ---------------------------------------------------------------------------------------------
# code/


def ident(rng, style, n=None):
    words = [rng.choice(CODE_WORDS) for _ in range(n or rng.choice((1, 2, 2, 3)))]
    if style == "snake":
        return "_".join(words)
    if style == "camel":
        return words[0] + "".join(w.capitalize() for w in words[1:])
    if style == "pascal":
        return "".join(w.capitalize() for w in words)
    return "_".join(words).upper()


ZH_COMMENTS = ["处理 缓冲区 溢出 的 情况", "这里 需要 检查 返回值", "兼容 旧 版本 的 配置 文件",
               "注意：调用方 负责 释放 内存", "性能 优化：避免 重复 分配", "见 设计 文档 第三节"]


def comment_text(rng):
    if rng.random() < 0.06:
        return rng.choice(ZH_COMMENTS).replace(" ", "")
    return " ".join(rng.choice(CODE_WORDS) for _ in range(rng.randint(3, 10))).capitalize() + "."


def c_block(rng):
    fn, ty, arg = ident(rng, "snake"), ident(rng, "snake", 2), ident(rng, "snake", 1)
    const = ident(rng, "upper", 2)
    lines = [f"/* {comment_text(rng)} */", f"static int {fn}(struct {ty} *{arg}, size_t n)", "{"]
    for _ in range(rng.randint(3, 14)):
        a, b = ident(rng, "snake", 1), ident(rng, "snake", 2)
        lines.append(rng.choice([
            f"    if ({arg}->{a} == NULL) return -{rng.randint(1, 40)};",
            f"    {arg}->{b} += n * {const};",
            f"    for (size_t i = 0; i < n; ++i) {{ {arg}->{a}[i] = {b}(i); }}",
            f"    int {a}_{rng.randint(0, 9)} = {ident(rng, 'snake')}({arg}, {const});",
            f"    memcpy({arg}->{a}, {b}, sizeof(*{arg}->{a}));",
            f"    // {comment_text(rng)}",
        ]))
    lines += ["    return 0;", "}", "", ""]
    return "\n".join(lines)


def h_block(rng):
    ty = ident(rng, "snake", 2)
    lines = [f"#define {ident(rng, 'upper', 2)} {rng.randint(1, 4096)}", f"struct {ty} {{"]
    for _ in range(rng.randint(2, 8)):
        lines.append(f"    {rng.choice(['int', 'size_t', 'uint32_t', 'char *', 'double'])} "
                     f"{ident(rng, 'snake')};  /* {comment_text(rng)} */")
    lines += ["};", f"int {ident(rng, 'snake')}(struct {ty} *p, const char *s);", "", ""]
    return "\n".join(lines)


def cpp_block(rng):
    cls = ident(rng, "pascal", 2)
    lines = [f"class {cls} {{", " public:", f"  explicit {cls}(std::string {ident(rng, 'snake', 1)});"]
    for _ in range(rng.randint(2, 8)):
        lines.append(f"  {rng.choice(['int', 'bool', 'std::size_t', 'void'])} "
                     f"{ident(rng, 'pascal')}(const {ident(rng, 'pascal', 1)}& v) const;")
    lines += [" private:", f"  std::vector<int> {ident(rng, 'snake')}_;", "};", "", ""]
    return "\n".join(lines)


def py_block(rng):
    fn = ident(rng, "snake")
    args = ", ".join(ident(rng, "snake", 1) for _ in range(rng.randint(1, 4)))
    lines = [f"def {fn}({args}):", f'    """{comment_text(rng)}"""']
    for _ in range(rng.randint(3, 12)):
        a, b = ident(rng, "snake"), ident(rng, "snake", 1)
        lines.append(rng.choice([
            f"    {a} = {b}.get({ident(rng, 'upper', 1)!r}, {rng.randint(0, 99)})",
            f"    if not {b}:",
            f"        raise {ident(rng, 'pascal', 2)}Error({comment_text(rng)!r})",
            f"    for {b} in {a}:",
            f"        yield {ident(rng, 'snake')}({b})",
            f"    # {comment_text(rng)}",
            f"    self.{a} = {ident(rng, 'pascal', 2)}({b}, {ident(rng, 'upper', 2)})",
        ]))
    lines += [f"    return {ident(rng, 'snake')}", "", ""]
    return "\n".join(lines)


def js_block(rng, typed=False):
    fn = ident(rng, "camel")
    ann = f": {ident(rng, 'pascal', 1)}" if typed else ""
    lines = [f"export function {fn}({ident(rng, 'camel', 1)}{ann}, options = {{}}) {{",
             f"  // {comment_text(rng)}"]
    for _ in range(rng.randint(3, 12)):
        a, b = ident(rng, "camel"), ident(rng, "camel", 1)
        lines.append(rng.choice([
            f"  const {a} = await {b}.{ident(rng, 'camel')}(options.{ident(rng, 'camel', 1)});",
            f"  if (!{b}) {{ throw new Error('{comment_text(rng)}'); }}",
            f"  {b}.{a} = {ident(rng, 'upper', 2)} + {rng.randint(0, 500)};",
            f"  for (const item of {a}) {{ {b}.push(item.{ident(rng, 'camel', 1)}); }}",
            f"  return {{ {a}, {b}: {ident(rng, 'pascal', 2)}.from({b}) }};",
        ]))
    lines += ["}", "", ""]
    return "\n".join(lines)


def java_block(rng):
    lines = [f"    /** {comment_text(rng)} */",
             f"    public {ident(rng, 'pascal', 1)} {ident(rng, 'camel')}(final "
             f"{ident(rng, 'pascal', 2)} {ident(rng, 'camel', 1)}) {{"]
    for _ in range(rng.randint(2, 10)):
        lines.append(f"        final var {ident(rng, 'camel')} = this.{ident(rng, 'camel')}"
                     f".{ident(rng, 'camel')}({ident(rng, 'upper', 2)});")
    lines += [f"        return {ident(rng, 'camel')};", "    }", "", ""]
    return "\n".join(lines)


def json_block(rng):
    return ",\n".join(
        f'  "{ident(rng, "camel")}": ' + rng.choice([
            str(rng.randint(0, 100000)), "true", "false", "null",
            f'"{ident(rng, "snake")}"', f'[{rng.randint(0, 9)}, {rng.randint(0, 9)}]'])
        for _ in range(rng.randint(3, 12))) + ",\n"


def md_block(rng):
    return (f"## {comment_text(rng)}\n\n" + " ".join(comment_text(rng) for _ in range(rng.randint(3, 9)))
            + f"\n\n```\n{ident(rng, 'snake')}({ident(rng, 'snake', 1)})\n```\n\n")


CODE_KINDS = [  # extension, share of files, block maker, file head
    (".c", 0.24, c_block, "#include <stdio.h>\n#include <string.h>\n#include \"{m}.h\"\n\n"),
    (".h", 0.19, h_block, "#pragma once\n\n#include <stddef.h>\n\n"),
    (".py", 0.19, py_block, "import os\nimport sys\nfrom .{m} import *\n\n\n"),
    (".js", 0.15, js_block, "'use strict';\n\nimport {{ {m} }} from './{m}.js';\n\n"),
    (".cpp", 0.05, cpp_block, "#include <string>\n#include <vector>\n\nnamespace {m} {{\n\n"),
    (".java", 0.04, java_block, "package com.example.{m};\n\npublic final class Main {{\n\n"),
    (".ts", 0.04, lambda r: js_block(r, typed=True), "import type {{ Options }} from './{m}';\n\n"),
    (".json", 0.03, json_block, "{{\n"),
    (".md", 0.03, md_block, "# {m}\n\n"),
    # Text the search does not read.
    (".cc", 0.015, cpp_block, "#include <memory>\n\n"),
    (".go", 0.015, c_block, "package {m}\n\n"),
    (".rs", 0.01, c_block, "use std::io;\n\n"),
    ("", 0.005, md_block, "# {m}\n"),
]
CODE_FORMS = [f"{CODE_KEYWORD}_buffer(ctx);", f"Frobnicate{CODE_WORDS[3].capitalize()}",
              "#define FROBNICATE_LIMIT 64", f"    // TODO: FroBnicate the {CODE_WORDS[0]}",
              f"    result = self.{CODE_KEYWORD}(node)"]
CODE_SIZES = [(0.85, 1_500, 20_000), (0.13, 20_000, 80_000), (0.02, 80_000, 200_000)]


def gen_code(root, args):
    rng = random.Random(f"{args.seed}:code")
    tree = Tree(root)
    dirs = make_dirs(rng, CODE_DIRS, max(1, args.code_files // 14), 10,
                     lambda r, names, taken: unique_name(r, names, taken))
    tree.mkdirs(dirs)
    pools = {ext: [make(rng).encode() for _ in range(1500)] for ext, _, make, _ in CODE_KINDS}
    weights = [share for _, share, _, _ in CODE_KINDS]
    for _ in range(args.code_files):
        ext, _, _, head = rng.choices(CODE_KINDS, weights)[0]
        d = rng.choice(dirs)
        stem = ident(rng, "snake" if ext in (".c", ".h", ".py", ".go", ".rs", ".cc") else "camel")
        if ext == "":
            stem = rng.choice(["Makefile", "README", "LICENSE", "Dockerfile", "BUILD", "OWNERS"])
        name = tree.file_name(rng, d, stem, ext)
        data = fill(rng, pools[ext], pick_size(rng, CODE_SIZES), head.format(m=ident(rng, "snake", 1)))
        planted = ext.lower() in TEXT_EXTENSIONS and rng.random() < args.plant_fraction
        if planted:
            data = plant(rng, data, CODE_FORMS, rng.randint(1, 3))
        tree.write(d, name, data, planted)
    # Build output and a dotfile, as a checkout has them.
    for _ in range(max(1, args.code_files // 200)):
        d = rng.choice(dirs)
        tree.write(d, tree.file_name(rng, d, ident(rng, "snake"), ".o"),
                   rng.randbytes(log_uniform(rng, 2_000, 80_000)))
    tree.write("", tree.file_name(rng, "", ".eslintrc", ".json"), b'{ "root": true }\n')
    return tree


def include_files(src):
    """The folders and regular files under src, walk order, as paths relative to it."""
    dirs, files = [], []
    for top, subdirs, names in os.walk(src):
        subdirs[:] = sorted(n for n in subdirs if not os.path.islink(os.path.join(top, n)))
        rel = os.path.relpath(top, src)
        d = "" if rel == "." else rel.replace(os.sep, "/")
        dirs.append(d)
        for name in sorted(names):
            path = os.path.join(top, name)
            if not os.path.islink(path) and os.path.isfile(path):
                files.append((d, name))
    return dirs, files


def include_digest(src):
    """Changes whenever a file of src does, so that --reuse copies it again."""
    if not src or not os.path.isdir(src):
        return None
    h = hashlib.sha256()
    for d, name in include_files(src)[1]:
        st = os.stat(os.path.join(src, d, name))
        h.update(f"{d}/{name}\0{st.st_size}\0{st.st_mtime_ns}\n".encode())
    return h.hexdigest()[:16]


def gen_include(root, args):
    """A copy of --include-from, with the code keyword planted in some of the files read."""
    rng = random.Random(f"{args.seed}:include")
    tree = Tree(root)
    src = args.include_from
    if not src or not os.path.isdir(src):
        tree.mkdirs([""])
        return tree
    dirs, files = include_files(src)
    tree.mkdirs(dirs)
    for d, name in files:
        with open(os.path.join(src, d, name), "rb") as f:
            data = f.read()
        text = is_text_file(name)
        if text and rng.random() < args.plant_fraction:
            data = plant(rng, data, CODE_FORMS, rng.randint(1, 3))
        tree.taken[d].add(name)
        tree.write(d, name, data, text and CODE_KEYWORD.encode() in data.lower())
    return tree


# ---------------------------------------------------------------------------------------------
# docs/


def zh_sentence(rng):
    words = [rng.choice(ZH_WORDS) for _ in range(rng.randint(6, 20))]
    if len(words) > 8:
        words.insert(rng.randint(3, len(words) - 3), "，")
    return "".join(words) + rng.choice("。。。！？")


def en_sentence(rng):
    words = [rng.choice(EN_WORDS) for _ in range(rng.randint(6, 18))]
    if len(words) > 9:
        words[rng.randint(3, len(words) - 4)] += ","
    return " ".join(words).capitalize() + "."


def paragraph(rng, lang):
    if lang == "zh":
        return "".join(zh_sentence(rng) for _ in range(rng.randint(2, 7))) + "\n\n"
    if lang == "en":
        return " ".join(en_sentence(rng) for _ in range(rng.randint(2, 6))) + "\n\n"
    return "".join(zh_sentence(rng) if rng.random() < 0.6 else " " + en_sentence(rng) + " "
                   for _ in range(rng.randint(2, 6))).strip() + "\n\n"


def zh_name(rng):
    return rng.choice(ZH_SURNAMES) + "".join(rng.choice(ZH_GIVEN) for _ in range(rng.randint(1, 2)))


def timestamp(rng):
    return (f"2023-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d} "
            f"{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d}")


def md_doc_block(rng):
    lang = rng.choice(("zh", "zh", "en", "mix"))
    title = zh_sentence(rng)[:12] if lang != "en" else en_sentence(rng)[:40]
    items = "".join(f"- {zh_sentence(rng) if lang != 'en' else en_sentence(rng)}\n"
                    for _ in range(rng.randint(0, 4)))
    return f"## {title}\n\n{paragraph(rng, lang)}{items}\n"


def csv_row(rng):
    return (f"{timestamp(rng)[:10]},{zh_name(rng)},{rng.choice(ZH_CITIES)},"
            f"{rng.randint(1, 99999)}.{rng.randint(0, 99):02d},{rng.choice(ZH_WORDS)}{rng.choice(ZH_WORDS)},"
            f"{rng.choice(EN_WORDS)}\n")


LOG_LEVELS = ["INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"]


def log_line(rng):
    msg = (zh_sentence(rng) if rng.random() < 0.4 else en_sentence(rng))
    return (f"{timestamp(rng)},{rng.randint(0, 999):03d} {rng.choice(LOG_LEVELS)} "
            f"[{rng.choice(CODE_WORDS)}-{rng.randint(1, 16)}] {msg} "
            f"id={rng.randint(100000, 999999)} took={rng.randint(1, 5000)}ms\n")


DOC_KINDS = [  # extension choices (with their case variants), share of files, pool
    ([".txt"] * 14 + [".TXT", ".Txt"], 0.40, "prose"),
    ([".md"] * 14 + [".MD", ".Md"], 0.20, "md"),
    ([".csv"] * 14 + [".CSV"], 0.15, "csv"),
    ([".log"] * 14 + [".LOG"], 0.15, "log"),
    ([".ini", ".xml", ".html", ".json", ".conf"], 0.04, "prose"),
    # Text the search does not read.
    ([".bak", ".txt.bak", ".tmp", ".rtf", ""], 0.06, "prose"),
]
DOC_SIZES = [(0.85, 500, 64_000), (0.13, 64_000, 400_000), (0.02, 400_000, 1_500_000)]


def gen_docs(root, args):
    rng = random.Random(f"{args.seed}:docs")
    tree = Tree(root)

    def dir_name(r, _names, taken):
        if r.random() < 0.08:
            return unique_name(r, None, taken, lambda: f"{r.choice(DOC_DIRS_EN)}.{r.randint(1, 9)}")
        names = DOC_DIRS_ZH if r.random() < 0.6 else DOC_DIRS_EN
        if r.random() < 0.3:
            return unique_name(r, None, taken, lambda: f"{r.randint(2015, 2024)}年{r.choice(names)}")
        return unique_name(r, names, taken)

    dirs = make_dirs(rng, None, max(1, args.docs_files // 25), 7, dir_name)
    dirs.append(".cache")  # a hidden folder with documents in it
    tree.mkdirs(dirs)
    pools = {
        "prose": [paragraph(rng, rng.choice(("zh", "zh", "en", "mix"))) for _ in range(3000)],
        "md": [md_doc_block(rng) for _ in range(2000)],
        "csv": ["".join(csv_row(rng) for _ in range(8)) for _ in range(1500)],
        "log": ["".join(log_line(rng) for _ in range(6)) for _ in range(3000)],
    }
    pools = {k: [p.encode() for p in v] for k, v in pools.items()}
    heads = {"csv": "日期,姓名,城市,金额,类别,note\n", "md": "# {t}\n\n", "prose": "", "log": ""}
    forms = [f"{DOCS_KEYWORD_ZH}的照片在共享盘里。", f"备注：{DOCS_KEYWORD_ZH}（盆栽）两盆",
             "Larkspur seeds ordered for the garden.", "LARKSPUR,2023-05-01,42.00",
             "Item: LarkSpur bouquet", f"{DOCS_KEYWORD_ZH} and larkspur, both in bloom"]
    weights = [share for _, share, _ in DOC_KINDS]

    def doc_stem(r):
        if r.random() < 0.5:
            return f"{r.choice(DOC_STEMS_ZH)}_{r.randint(2019, 2024)}{r.randint(1, 12):02d}"
        return f"{r.choice(DOC_STEMS_EN)}-{r.randint(1, 400)}"

    for _ in range(args.docs_files):
        exts, _, pool = rng.choices(DOC_KINDS, weights)[0]
        ext = rng.choice(exts)
        d = rng.choice(dirs)
        name = tree.file_name(rng, d, doc_stem(rng), ext)
        data = fill(rng, pools[pool], pick_size(rng, DOC_SIZES), heads[pool].format(t=doc_stem(rng)))
        planted = ext.lower() in TEXT_EXTENSIONS and rng.random() < args.plant_fraction
        if planted:
            data = plant(rng, data, forms, rng.randint(1, 4))
        tree.write(d, name, data, planted)

    # Large logs, beyond the read limit; the keyword sits before the limit in some of them
    # and only after it in others.
    log_dirs = [d for d in dirs if d] or [""]
    for i in range(args.big_logs):
        d = rng.choice(log_dirs)
        size = log_uniform(rng, args.big_log_min_mb << 20, args.big_log_max_mb << 20)
        lines = [log_line(rng) for _ in range(4000)]
        parts, n = [], 0
        while n < size:
            chunk = "".join(rng.choices(lines, k=2000)).encode()
            parts.append(chunk)
            n += len(chunk)
        data = b"".join(parts)[:size]
        data = data[: data.rfind(b"\n") + 1]
        pos = rng.randrange(len(data) // 2) if i % 2 else READ_LIMIT + rng.randrange(len(data) - READ_LIMIT)
        at = data.rfind(b"\n", 0, pos) + 1
        data = data[:at] + rng.choice(forms).encode() + b"\n" + data[at:]
        name = tree.file_name(rng, d, f"server-{i + 1}", rng.choice((".log", ".log", ".LOG")))
        tree.write(d, name, data, planted=True)

    # Files the search passes over: pictures, archives and PDFs of random bytes.
    for _ in range(args.docs_other):
        ext, magic = rng.choice(OTHER_BINARY)
        ext = ext.upper() if rng.random() < 0.1 else ext
        d = rng.choice(dirs)
        stem = rng.choice(("IMG", "scan", "扫描件", "照片", "DSC", "export"))
        name = tree.file_name(rng, d, f"{stem}_{rng.randint(1, 9999):04d}", ext)
        tree.write(d, name, magic + rng.randbytes(log_uniform(rng, 5_000, 800_000)))

    gen_docx(tree, dirs, args)
    return tree


# ---------------------------------------------------------------------------------------------
# Word documents


def load_oracle():
    """The fixtures' own reader of a document's text (Python's zipfile and xml.sax)."""
    path = os.path.join(DOCX_SEED_DIRS[0], "make_expected.py")
    spec = importlib.util.spec_from_file_location("make_expected", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def docx_seed_paths():
    paths = [p for d in DOCX_SEED_DIRS for p in glob.glob(os.path.join(d, "*.docx"))]
    return sorted(paths, key=os.path.basename)


def docx_seeds_digest():
    """Changes when a seed document or the text reader changes: the corpus is then remade."""
    h = hashlib.sha256()
    for path in docx_seed_paths() + [os.path.join(DOCX_SEED_DIRS[0], "make_expected.py")]:
        with open(path, "rb") as f:
            h.update(os.path.basename(path).encode() + b"\0" + f.read())
    return h.hexdigest()[:16]


def keyword_hits(text, keywords):
    """Records the search makes for one file's text: up to five, the next one searched for one
    byte after the last, the earliest of all keywords each time."""
    lower = text.decode("utf-8", "replace").lower().encode()
    hits, start = 0, 0
    while hits < HITS_PER_FILE:
        found = [p for p in (lower.find(k.encode(), start) for k in keywords) if p >= 0]
        if not found:
            break
        hits += 1
        start = min(found) + 1
    return hits


class DocxSeed:
    def __init__(self, path, oracle):
        self.name = os.path.splitext(os.path.basename(path))[0]
        with open(path, "rb") as f:
            self.data = f.read()
        with zipfile.ZipFile(path) as z:
            self.entries = [(i.filename, z.read(i)) for i in z.infolist()]
        self.main = next(data for name, data in self.entries if name == MAIN_PART)
        self.oracle = oracle
        if keyword_hits(oracle.expected_text(path), [DOCS_KEYWORD_ZH, DOCS_KEYWORD_EN]):
            raise SystemExit(f"{path}: its text holds a keyword of the docs tree")


# The text of a <w:t> element, as LibreOffice writes it (no attributes but xml:space).
T_ELEMENT = re.compile(rb"<w:t(?: xml:space=\"preserve\")?>([^<]*)</w:t>")


def plant_docx(rng, xml, forms, count):
    """Puts a keyword form in front of the text of count <w:t> elements of the main part."""
    spans = [m.span(1) for m in T_ELEMENT.finditer(xml)]
    chosen = sorted(rng.sample(spans, min(count, len(spans))))
    parts, last = [], 0
    for start, _ in chosen:
        parts += [xml[last:start], rng.choice(forms).encode(), b" "]
        last = start
    parts.append(xml[last:])
    return b"".join(parts)


def zip_entries(entries):
    """A deflated archive of (name, data) in that order, with fixed dates and attributes, so
    the same entries always give the same bytes."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            info.external_attr = 0
            z.writestr(info, data, compresslevel=6)
    return buf.getvalue()


# Shares of the copies by the size of the seed's main part: most documents are small, a third
# are reports of a few hundred KB, a few are 1-3 MB.
DOCX_SIZE_SHARES = [(64_000, 0.65), (1_000_000, 0.33), (None, 0.02)]


def gen_docx(tree, dirs, args):
    # Its own random stream: the rest of the tree stays as it was without Word documents.
    rng = random.Random(f"{args.seed}:docx")
    oracle = load_oracle()
    seeds = [DocxSeed(p, oracle) for p in docx_seed_paths()]
    weights, lower = [], 0
    for limit, share in DOCX_SIZE_SHARES:
        band = [sd for sd in seeds if lower <= len(sd.main) and (limit is None or len(sd.main) < limit)]
        weights += [(sd, share / len(band)) for sd in band]
        lower = limit or 0
    keywords = [DOCS_KEYWORD_ZH, DOCS_KEYWORD_EN]
    forms = [f"{DOCS_KEYWORD_ZH}的照片在共享盘里。", f"{DOCS_KEYWORD_ZH}（盆栽）", "Larkspur",
             "LARKSPUR seeds", "LarkSpur bouquet"]

    def stem(r):
        if r.random() < 0.5:
            return f"{r.choice(DOC_STEMS_ZH)}_{r.randint(2019, 2024)}{r.randint(1, 12):02d}"
        return f"{r.choice(DOC_STEMS_EN)}-{r.randint(1, 400)}"

    for _ in range(args.docx_files):
        seed = rng.choices([sd for sd, _ in weights], [w for _, w in weights])[0]
        d = rng.choice(dirs)
        ext = rng.choice([".docx"] * 18 + [".DOCX", ".Docx"])
        name = tree.file_name(rng, d, stem(rng), ext)
        if rng.random() < args.plant_fraction:
            main = plant_docx(rng, seed.main, forms, rng.randint(1, 3))
            entries = [(n, main if n == MAIN_PART else data) for n, data in seed.entries]
            data = zip_entries(entries)
            hits = keyword_hits(oracle.expected_text(io.BytesIO(data)), keywords)
            tree.write_docx(d, name, data, len(main), hits)
        else:
            tree.write_docx(d, name, seed.data, len(seed.main), 0)


MINIMAL_DOCX = [
    ("[Content_Types].xml",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
     '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
     '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
     '<Default Extension="xml" ContentType="application/xml"/>'
     '<Override PartName="/word/document.xml" ContentType="application/'
     'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'),
    ("_rels/.rels",
     '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
     '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
     '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
     'relationships/officeDocument" Target="word/document.xml"/></Relationships>'),
]


def gen_huge(root, args):
    """One minimal Word document whose main part is a single text run of --huge-mib MiB."""
    rng = random.Random(f"{args.seed}:huge")
    tree = Tree(root)
    tree.mkdirs([""])
    if args.huge_mib <= 0:
        return tree
    pool = [(zh_sentence(rng) if rng.random() < 0.6 else en_sentence(rng) + " ").encode()
            for _ in range(3000)]
    # Cut back to a whole character: the document must stay valid UTF-8.
    text = fill(rng, pool, args.huge_mib << 20).decode("utf-8", "ignore").encode()
    main = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
            b'<w:body><w:p><w:r><w:t xml:space="preserve">' + text +
            b"</w:t></w:r></w:p></w:body></w:document>")
    data = zip_entries([(n, d.encode()) for n, d in MINIMAL_DOCX] + [(MAIN_PART, main)])
    tree.write_docx("", f"single_run_{args.huge_mib}mib.docx", data, len(main), 0)
    return tree


# ---------------------------------------------------------------------------------------------


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out", help="folder that receives code/, include/, docs/, huge/ and manifest.json")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--code-files", type=int, default=30_000)
    p.add_argument("--docs-files", type=int, default=15_000, help="text files of docs/")
    p.add_argument("--docs-other", type=int, default=4_000,
                   help="pictures, archives and PDFs in docs/")
    p.add_argument("--big-logs", type=int, default=4, help="logs beyond the 2 MiB read limit")
    p.add_argument("--big-log-min-mb", type=int, default=5)
    p.add_argument("--big-log-max-mb", type=int, default=30)
    p.add_argument("--docx-files", type=int, default=3_000, help="Word documents in docs/")
    p.add_argument("--huge-mib", type=int, default=40,
                   help="size of the single text run of the document in huge/ (0: none)")
    p.add_argument("--plant-fraction", type=float, default=0.01,
                   help="share of readable files that get a keyword")
    p.add_argument("--include-from", default="/usr/include",
                   help="the tree copied into include/ ('' for none)")
    p.add_argument("--force", action="store_true", help="replace an existing corpus in out")
    p.add_argument("--reuse", action="store_true",
                   help="do nothing when out holds a corpus made with the same settings")
    args = p.parse_args()
    if args.big_log_min_mb * (1 << 20) <= READ_LIMIT or args.big_log_max_mb < args.big_log_min_mb:
        p.error("big logs must be larger than 2 MiB, with min <= max")
    check_vocabularies()

    with open(__file__, "rb") as f:
        generator = hashlib.sha256(f.read()).hexdigest()[:16]
    settings = {k: v for k, v in vars(args).items() if k not in ("out", "force", "reuse")}
    settings["generator"] = generator
    settings["docx_seeds"] = docx_seeds_digest()
    settings["include_digest"] = include_digest(args.include_from)
    manifest_path = os.path.join(args.out, "manifest.json")
    if os.path.exists(manifest_path):
        with open(manifest_path, encoding="utf-8") as f:
            old = json.load(f)
        if args.reuse and old.get("settings") == settings:
            print(f"corpus in {args.out} is up to date")
            return 0
    trees = {"code": gen_code, "include": gen_include, "docs": gen_docs, "huge": gen_huge}
    existing = [t for t in trees if os.path.exists(os.path.join(args.out, t))]
    if existing and not args.force:
        p.error(f"{args.out} already holds {', '.join(t + '/' for t in existing)}; "
                "pass --force to replace it")
    for t in existing:
        shutil.rmtree(os.path.join(args.out, t))
    if os.path.exists(manifest_path):
        os.remove(manifest_path)

    manifest = {"settings": settings,
                "keywords": {"code": [CODE_KEYWORD], "include": [CODE_KEYWORD], "docs": [DOCS_KEYWORD_ZH, DOCS_KEYWORD_EN]}}
    for t, gen in trees.items():
        tree = gen(os.path.join(args.out, t), args)
        manifest[t] = tree.summary()
        docx = manifest[t].get("docx")
        print(f"{t}/: {tree.files} files, {tree.bytes / 1e6:.1f} MB; "
              f"{tree.qualifying} files the search reads, {tree.qualifying_bytes / 1e6:.1f} MB "
              f"({tree.read_bytes / 1e6:.1f} MB of text within the 2 MiB limit"
              f"{' and of Word main parts' if docx else ''}); "
              f"keyword in {len(tree.planted)} text files")
        if docx:
            print(f"  {docx['files']} of them Word documents, {docx['bytes'] / 1e6:.1f} MB, "
                  f"main parts {docx['main_part_bytes'] / 1e6:.1f} MB; keyword in "
                  f"{len(docx['planted_files'])} of them, {docx['expected_hits']} hits")
    # Written last: its presence means the corpus is complete.
    with open(manifest_path, "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())

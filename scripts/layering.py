#!/usr/bin/env python3
"""The layering of README.md's "Layout" checked on what the sources include.

    scripts/layering.py [--root DIR] [--check all|qt|rules|circles|paths] [--edges] [--no-tests]
    scripts/layering.py --self-test
    scripts/layering.py --rewrite-paths

Each quoted include is found as the compiler finds it: beside the including
file, then from the tree's root, then (for code that still names a header
without its folder) as the tail of a path in the tree, nearest to the
includer. Then:

  rules    every part includes only the parts it stands on (RULES below);
  qt       no source of a Qt-free part includes a Qt header;
  circles  no two folders include each other, directly or around a circle;
  paths    every quoted include names its header by its path from the root,
           but for the public C headers of the libraries (PUBLIC_NAMES).

Each finding is printed with the file and line; the exit code is 1 when
there is one. --edges prints the folders' include graph. --self-test runs the
checks on small trees with one offending include each and fails unless each
is caught. --rewrite-paths rewrites every quoted include that does not name
its path from the root so that it does (run it again: it changes nothing).
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
from collections import defaultdict

QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLED = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
QT_HEADER = re.compile(r'^(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/.*)$')
SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.c', '.cc')
SKIP_DIRS = {'.git', 'data', 'corpus'}

# The ground every part may stand on: the crypto stand-ins lie below the base
# library, and the base library below everything else.
GROUND = ['platform/crypto', 'library']

# Part (a folder; the longest that holds a file is its part) and what it may
# include besides itself. A part not listed (app/, the tests' support,
# bench/, fuzz/) may include anything.
RULES = {
    'platform/crypto': [],
    'library': ['platform/crypto'],
    # The ground of the library: the error and stream bases, and texts.
    'library/core': ['library/text', 'platform/crypto'],
    'library/text': ['library/core', 'platform/crypto'],
    'calc': GROUND,
    'platform/keys': GROUND,
    'platform/grid': GROUND,
    'platform/sys': GROUND,
    'platform/gfx': GROUND,
    'platform/db': GROUND,
    'platform/ui': GROUND + ['platform/keys', 'platform/grid'],
    'screen/core': GROUND + ['platform/keys', 'platform/grid'],
    'screen': GROUND + ['platform/keys', 'platform/grid', 'platform/ui', 'platform/sys'],
    # The form base lies below the panel, the controls and the grids.
    'screen/forms': GROUND + ['screen/core', 'platform/keys', 'platform/grid', 'platform/ui', 'platform/sys'],
    'rtf': GROUND + ['platform/gfx', 'platform/sys'],
    'report': GROUND + ['rtf', 'platform/gfx', 'platform/sys', 'platform/db', 'screen/core', 'platform/keys',
                        'platform/grid'],
    'pdf': GROUND + ['platform/gfx', 'platform/db', 'screen/core', 'platform/keys', 'platform/grid',
                     'platform/sys/SharedLibrary.h'],
    # The window every reader of Pagrin reads through lies below its objects and sources.
    'pdf/streams': GROUND,
}

# Parts that never include Qt, their tests included.
QT_FREE = ['platform/crypto', 'library', 'calc', 'platform/keys', 'platform/grid', 'platform/sys', 'platform/gfx',
           'platform/db', 'screen/core', 'rtf', 'report', 'pdf']

# The libraries' C headers, included by their own names as an outside caller does.
PUBLIC_NAMES = {'pagrin.h': 'pdf/include/pagrin.h', 'ostrel32.h': 'calc/ostrel32/include/ostrel32.h',
                'tovra.h': 'calc/tovra/include/tovra.h'}


def tree_files(root):
    files = []
    for top, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith('build'))
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                files.append(os.path.relpath(os.path.join(top, name), root).replace(os.sep, '/'))
    return files


def is_test(path):
    return '/tests/' in '/' + path


def common_prefix_length(a, b):
    n = 0
    for x, y in zip(a.split('/'), b.split('/')):
        if x != y:
            break
        n += 1
    return n


def under(path, folder):
    return path == folder or path.startswith(folder + '/')


def part_of(path, table):
    """The longest folder of `table` that holds `path`, or None."""
    best = None
    for folder in table:
        if under(path, folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


class Resolver:
    def __init__(self, files):
        self.files = set(files)
        self.by_tail = defaultdict(list)
        for f in files:
            parts = f.split('/')
            for i in range(len(parts)):
                self.by_tail['/'.join(parts[i:])].append(f)

    def resolve(self, includer, name):
        """The tree file an include names, and how: 'root', 'beside', 'tail'; None outside the tree."""
        if name in self.files:
            return name, 'root'
        beside = os.path.normpath(os.path.join(os.path.dirname(includer), name)).replace(os.sep, '/')
        if beside in self.files:
            return beside, 'beside'
        candidates = self.by_tail.get(name.lstrip('./'), [])
        if not candidates:
            return None, None
        # A test's helper only for a test; then the nearest to the includer.
        in_tests = is_test(includer)
        return max(candidates, key=lambda c: (in_tests or not is_test(c), common_prefix_length(c, includer), c)), 'tail'


def read_includes(root, path):
    with open(os.path.join(root, path), encoding='latin-1') as f:
        for number, line in enumerate(f, 1):
            m = QUOTED.match(line)
            if m:
                yield number, 'quoted', m.group(1)
                continue
            m = ANGLED.match(line)
            if m:
                yield number, 'angled', m.group(1)


class Tree:
    def __init__(self, root, with_tests=True):
        self.root = root
        self.files = tree_files(root)
        if not with_tests:
            self.files = [f for f in self.files if not is_test(f) and not under(f, 'testsupport')]
        self.resolver = Resolver(self.files)
        # (includer, line, include text, target or None, how, kind)
        self.includes = []
        for f in self.files:
            for number, kind, name in read_includes(root, f):
                target, how = self.resolver.resolve(f, name) if kind == 'quoted' else (None, None)
                self.includes.append((f, number, name, target, how, kind))

    def folder_edges(self):
        edges = defaultdict(list)
        for f, number, name, target, how, kind in self.includes:
            if target is None:
                continue
            a, b = os.path.dirname(f), os.path.dirname(target)
            if a != b:
                edges[(a, b)].append((f, number, name))
        return edges


def check_rules(tree):
    found = []
    for f, number, name, target, how, kind in tree.includes:
        if target is None:
            continue
        part = part_of(f, RULES)
        if part is None:
            continue
        allowed = [part] + RULES[part]
        if is_test(f):
            # Tests stand on the shared test support too, a Qt-free part's
            # tests on its Qt-free helpers alone.
            allowed.append('testsupport')
            if part_of(f, QT_FREE) and under(target, 'testsupport/qt'):
                allowed = []
        if not any(under(target, a) for a in allowed):
            found.append(f'{f}:{number}: {part}/ must not include {target} ("{name}")')
    return found


def check_qt(tree):
    found = []
    for f, number, name, target, how, kind in tree.includes:
        if kind == 'angled' and QT_HEADER.match(name) and part_of(f, QT_FREE):
            found.append(f'{f}:{number}: Qt header <{name}> in Qt-free {part_of(f, QT_FREE)}/')
    return found


def check_paths(tree):
    found = []
    for f, number, name, target, how, kind in tree.includes:
        if target is None or how == 'root':
            continue
        if PUBLIC_NAMES.get(name) == target:
            continue
        found.append(f'{f}:{number}: "{name}" does not name its path from the root ("{target}")')
    return found


def strongly_connected(nodes, successors):
    """Tarjan's components, without recursion."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        work = [(start, iter(sorted(successors.get(start, ()))))]
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(successors.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                result.append(sorted(component))
    return result


def check_circles(tree):
    edges = tree.folder_edges()
    successors = defaultdict(set)
    nodes = set()
    for a, b in edges:
        successors[a].add(b)
        nodes.update((a, b))
    found = []
    for circle in strongly_connected(nodes, successors):
        if len(circle) < 2:
            continue
        members = set(circle)
        lines = ['circle of folders: ' + ' '.join(circle)]
        for (a, b), why in sorted(edges.items()):
            if a in members and b in members:
                lines += [f'  {a} -> {b}: {f}:{number} "{name}"' for f, number, name in why]
        found.append('\n'.join(lines))
    return found


CHECKS = {'rules': check_rules, 'qt': check_qt, 'circles': check_circles, 'paths': check_paths}


def run_checks(root, which, with_tests=True):
    tree = Tree(root, with_tests)
    found = []
    for name in (CHECKS if which == 'all' else [which]):
        found += CHECKS[name](tree)
    return found


# ---- Self-test ---------------------------------------------------------------

# A tree whose includes keep every rule; each case adds one file that breaks one.
CLEAN_TREE = {
    'platform/crypto/Crypto.h': '',
    'library/core/KorError.h': '',
    'library/text/KorText.h': '#include "library/core/KorError.h"\n',
    'library/dates/KorDates.h': '#include "library/text/KorText.h"\n#include "platform/crypto/Crypto.h"\n',
    'library/KorUtils.h': '#include "library/dates/KorDates.h"\n',
    'calc/ostrel32/include/ostrel32.h': '',
    'calc/ostrel32/Calc.cpp': '#include "ostrel32.h"\n#include "library/KorUtils.h"\n',
    'platform/keys/VirtualKeys.h': '',
    'platform/grid/GridTypes.h': '',
    'platform/sys/SharedLibrary.h': '',
    'platform/sys/Shell.h': '',
    'platform/gfx/Canvas.h': '',
    'platform/db/AdoObjects.h': '',
    'platform/ui/KeyMap.h': '#include <QKeyEvent>\n#include "platform/keys/VirtualKeys.h"\n',
    'screen/core/KorValid.h': '#include "platform/grid/GridTypes.h"\n',
    'screen/forms/KorForm.h': '#include <QDialog>\n#include "platform/ui/KeyMap.h"\n#include "screen/core/KorValid.h"\n',
    'screen/panel/KorPanel.h': '#include "screen/forms/KorForm.h"\n#include "platform/sys/Shell.h"\n',
    'rtf/parse/RtfParser.h': '#include "platform/gfx/Canvas.h"\n',
    'report/merge/RtfMerger.h': '#include "rtf/parse/RtfParser.h"\n#include "screen/core/KorValid.h"\n',
    'pdf/include/pagrin.h': '',
    'pdf/streams/InputStreamBuffer.h': '#include "library/core/KorError.h"\n',
    'pdf/lib/KorCalc.cpp': '#include "pagrin.h"\n#include "platform/sys/SharedLibrary.h"\n'
                           '#include "pdf/streams/InputStreamBuffer.h"\n',
    'testsupport/qt/WinFixture.h': '#include <QWidget>\n',
    'testsupport/rtf/PrintFixture.h': '',
    'rtf/tests/ParserTest.cpp': '#include "rtf/parse/RtfParser.h"\n#include "testsupport/rtf/PrintFixture.h"\n',
    'app/main/Main.cpp': '#include <QApplication>\n#include "screen/panel/KorPanel.h"\n#include "pdf/include/pagrin.h"\n',
}

# (check, file added, its text, what the finding must name)
OFFENDING = [
    ('rules', 'platform/crypto/Rc4.h', '#include "library/core/KorError.h"\n', 'platform/crypto/ must not'),
    ('rules', 'library/files/KorIni.h', '#include "platform/sys/Shell.h"\n', 'library/ must not'),
    ('rules', 'library/text/Win1252.h', '#include "library/dates/KorDates.h"\n', 'library/text/ must not'),
    ('rules', 'library/core/Stream.h', '#include "library/KorUtils.h"\n', 'library/core/ must not'),
    ('rules', 'calc/tovra/PortFolio.h', '#include "platform/gfx/Canvas.h"\n', 'calc/ must not'),
    ('rules', 'platform/sys/Printers.h', '#include "platform/ui/KeyMap.h"\n', 'platform/sys/ must not'),
    ('rules', 'platform/ui/Colors.h', '#include "screen/core/KorValid.h"\n', 'platform/ui/ must not'),
    ('rules', 'screen/core/EditFilter.h', '#include "platform/ui/KeyMap.h"\n', 'screen/core/ must not'),
    ('rules', 'screen/forms/Wait.h', '#include "screen/panel/KorPanel.h"\n', 'screen/forms/ must not'),
    ('rules', 'screen/grids/KorGrid.h', '#include "rtf/parse/RtfParser.h"\n', 'screen/ must not'),
    ('rules', 'rtf/layout/DocPager.h', '#include "screen/core/KorValid.h"\n', 'rtf/ must not'),
    ('rules', 'report/output/Chart.h', '#include "screen/panel/KorPanel.h"\n', 'report/ must not'),
    ('rules', 'pdf/source/RtfSources.h', '#include "rtf/parse/RtfParser.h"\n', 'pdf/ must not'),
    ('rules', 'pdf/fields/FieldCalc.h', '#include "calc/ostrel32/include/ostrel32.h"\n', 'pdf/ must not'),
    ('rules', 'pdf/lib/Shell.cpp', '#include "platform/sys/Shell.h"\n', 'pdf/ must not'),
    ('rules', 'pdf/streams/Window.h', '#include "pdf/include/pagrin.h"\n', 'pdf/streams/ must not'),
    ('rules', 'rtf/tests/PreviewTest.cpp', '#include "testsupport/qt/WinFixture.h"\n', 'rtf/ must not'),
    ('qt', 'library/text/QtText.h', '#include <QString>\n', 'Qt header <QString>'),
    ('qt', 'rtf/tests/PreviewTest.cpp', '#include <QtWidgets/QWidget>\n', 'Qt header <QtWidgets/QWidget>'),
    ('qt', 'screen/core/Keys.cpp', '  #  include <QKeySequence>\n', 'Qt header <QKeySequence>'),
    ('circles', 'screen/core/Back.h', '#include "screen/forms/KorForm.h"\n', 'circle of folders'),
    ('paths', 'rtf/parse/RtfTables.h', '#include "RtfParser.h"\n', 'does not name its path'),
    ('paths', 'report/merge/Merge.cpp', '#include "parse/RtfParser.h"\n', 'does not name its path'),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w') as f:
            f.write(text)


def self_test():
    failures = []
    base = tempfile.mkdtemp(prefix='layering-')
    try:
        clean = os.path.join(base, 'clean')
        write_tree(clean, CLEAN_TREE)
        found = run_checks(clean, 'all')
        if found:
            failures.append('the clean tree is reported:\n  ' + '\n  '.join(found))
        for number, (check, path, text, expected) in enumerate(OFFENDING):
            root = os.path.join(base, str(number))
            write_tree(root, dict(CLEAN_TREE, **{path: text}))
            found = run_checks(root, check)
            if not any(expected in finding and path in finding for finding in found):
                failures.append(f'{check}: {path} with {text.strip()} is not reported as "{expected}": {found}')
    finally:
        shutil.rmtree(base)
    for failure in failures:
        print(failure)
    print(f'self-test: {len(OFFENDING)} offending includes, {len(failures)} failures')
    return 1 if failures else 0


def rewrite_paths(root):
    """Rewrites each quoted include to the header's path from the root; lists what it could not decide."""
    tree = Tree(root)
    changes = defaultdict(dict)  # file -> {line number: new path}
    doubtful = []
    for f, number, name, target, how, kind in tree.includes:
        if target is None or how == 'root' or PUBLIC_NAMES.get(name) == target:
            continue
        if how == 'tail':
            tails = tree.resolver.by_tail[name.lstrip('./')]
            if len(tails) > 1:
                doubtful.append(f'{f}:{number}: "{name}" taken for {target} of {tails}')
        changes[f][number] = target
    for f, lines in sorted(changes.items()):
        path = os.path.join(root, f)
        with open(path, 'rb') as stream:
            data = stream.read().decode('latin-1').split('\n')
        for number, target in lines.items():
            data[number - 1] = re.sub(r'"[^"]+"', '"' + target + '"', data[number - 1], count=1)
        with open(path, 'wb') as stream:
            stream.write('\n'.join(data).encode('latin-1'))
    for line in doubtful:
        print(line)
    print(f'{sum(len(v) for v in changes.values())} includes in {len(changes)} files rewritten')
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--check', choices=['all'] + sorted(CHECKS), default='all')
    parser.add_argument('--edges', action='store_true', help='print the folders\' include graph')
    parser.add_argument('--no-tests', action='store_true', help='leave the tests and their support (testsupport/) out')
    parser.add_argument('--self-test', action='store_true')
    parser.add_argument('--rewrite-paths', action='store_true')
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    root = os.path.abspath(args.root)
    if args.rewrite_paths:
        return rewrite_paths(root)
    if args.edges:
        for (a, b), why in sorted(Tree(root, not args.no_tests).folder_edges().items()):
            print(f'{a} -> {b}  ({len(why)})')
        return 0
    found = run_checks(root, args.check, not args.no_tests)
    for finding in found:
        print(finding)
    if not found:
        print(f'{args.check}: the includes keep the layering')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""The folders of the tree as a graph of their quoted includes, and its circles.

    scripts/include-graph.py [--root DIR] [--edges] [--why A B] [--no-tests]

Each quoted include is found as the compiler finds it: beside the including
file first, then from the tree's root, then (for the per-folder include
directories of older code) as the tail of a path in the tree, nearest to the
includer when more than one file fits. A folder is a node; an include from a
file in one folder of a file in another is an edge. Folders that reach each
other form a circle; the script lists each circle with the includes that make
it and exits 1 when there is one.
"""
import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.c', '.cc')
SKIP_DIRS = {'.git', 'data', 'corpus'}


def tree_files(root):
    files = []
    for top, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith('build'))
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                files.append(os.path.relpath(os.path.join(top, name), root))
    return files


def common_prefix_length(a, b):
    n = 0
    for x, y in zip(a.split('/'), b.split('/')):
        if x != y:
            break
        n += 1
    return n


class Resolver:
    def __init__(self, root, files):
        self.root = root
        self.files = set(files)
        self.by_tail = defaultdict(list)
        for f in files:
            parts = f.split('/')
            for i in range(len(parts)):
                self.by_tail['/'.join(parts[i:])].append(f)

    def resolve(self, includer, name):
        """The tree file an include names, or None for one outside the tree."""
        beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
        if beside in self.files:
            return beside
        if name in self.files:
            return name
        candidates = self.by_tail.get(name.lstrip('./'), [])
        if not candidates:
            return None
        # Nearest the includer first; a test's helper only for a test.
        in_tests = '/tests/' in '/' + includer
        return max(candidates, key=lambda c: (in_tests or '/tests/' not in '/' + c,
                                              common_prefix_length(c, includer), c))


def includes_of(root, path):
    with open(os.path.join(root, path), encoding='latin-1') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def folder_graph(root, with_tests=True):
    files = tree_files(root)
    if not with_tests:
        files = [f for f in files if '/tests/' not in '/' + f and not f.startswith('tests/')]
    resolver = Resolver(root, files)
    edges = defaultdict(list)  # (from folder, to folder) -> [(file, line, include)]
    for f in files:
        for number, name in includes_of(root, f):
            target = resolver.resolve(f, name)
            if target is None:
                continue
            a, b = os.path.dirname(f), os.path.dirname(target)
            if a != b:
                edges[(a, b)].append((f, number, name))
    return edges


def strongly_connected(nodes, successors):
    """Tarjan's components, iteratively."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(successors.get(start, ()))))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--edges', action='store_true', help='print every folder edge')
    parser.add_argument('--no-tests', action='store_true', help='leave tests/ folders out')
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    edges = folder_graph(root, not args.no_tests)
    successors = defaultdict(set)
    nodes = set()
    for a, b in edges:
        successors[a].add(b)
        nodes.update((a, b))

    if args.edges:
        for (a, b), why in sorted(edges.items()):
            print(f'{a} -> {b}  ({len(why)})')

    circles = [c for c in strongly_connected(nodes, successors) if len(c) > 1]
    for circle in circles:
        members = set(circle)
        print('circle: ' + ' '.join(circle))
        for (a, b), why in sorted(edges.items()):
            if a in members and b in members:
                for f, number, name in why:
                    print(f'  {a} -> {b}: {f}:{number} "{name}"')
    if not circles:
        print(f'{len(nodes)} folders, {len(edges)} edges, no circle')
    return 1 if circles else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Groups ThreadSanitizer race reports by the program's own code on each side.

    scripts/tsan-pairs.py <log>...    (the files TSAN_OPTIONS=log_path=... wrote)

Qt is not instrumented, so a window suite writes thousands of reports, nearly all of them work
handed over through Qt (a thread pool's queue, a queued call, a future's result, a contended
QMutex, a reference count Qt drops). Each line printed is one pair of accesses: for each side its
thread (main or a worker T), the first function of the program's own code (not Qt, the C library
or an inline header) with its file and line, and "Qt>" when the access itself was made inside Qt
(a memmove, memcpy or free of Qt's). Reading the pairs against the code, once each, replaces
reading every report; the first log holding a pair is named so that its stacks can be looked up.
"""
import collections
import re
import sys

FRAME = re.compile(r'^\s+#\d+ (.*?) (\S+) \((\S+?)\+0x[0-9a-f]+\)$')


def side(section):
    head = section.strip().split('\n')[0]
    thread = 'main' if 'main thread' in head else 'T'
    own, in_qt, seen = None, False, False
    for line in section.split('\n')[1:]:
        m = FRAME.match(line)
        if not m:
            continue
        function, where, module = m.groups()
        if 'libtsan' in module:
            continue
        if not seen:
            in_qt, seen = 'libQt' in module, True
        if 'libQt' in module or 'libc.so' in module or where.startswith('/usr/'):
            continue
        own = function.split('(')[0] + ' ' + where.split('/')[-1]
        break
    return '%s%s:%s' % ('Qt>' if in_qt else '', thread, own)


def main(paths):
    pairs = collections.OrderedDict()
    for path in paths:
        with open(path, errors='replace') as f:
            text = f.read()
        for block in text.split('==================\n'):
            kind = re.search(r'WARNING: ThreadSanitizer: (.*?) \(', block)
            if not kind:
                continue
            sides = [side(s) for s in re.split(r'\n(?=  \S)', block)
                     if re.match(r'\s*(Previous )?(atomic )?(read|write)', s, re.I)]
            key = (kind.group(1),) + tuple(sorted(sides))
            entry = pairs.setdefault(key, [0, path])
            entry[0] += 1
    for key, (count, path) in sorted(pairs.items(), key=lambda kv: -kv[1][0]):
        print('%5d  %s  %s  [%s]' % (count, key[0], ' | '.join(key[1:]), path))


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])

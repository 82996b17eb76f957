#!/usr/bin/env python3
"""The rooms of core/ and win32/: every source file lives in a feature's folder, every include of
the project names its room, and includes only run down the order below (a room never includes a
higher one, so no two rooms include each other). core/ never sees <windows.h>.

Order, lowest first: a room may include its own files and those of the rooms before it, in either
layer (win32 files include core's; core files never include win32's)."""
import os
import re
import sys
import unittest

ORDER = ['base', 'settings', 'hours', 'language', 'report', 'guard', 'session', 'system', 'control', 'overlays', 'configurator', 'pin', 'accessibility', 'kiosk', 'eventlog']
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)


def sources(layer):
    top = os.path.join(ROOT, layer)
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if d != 'tests']
        for name in files:
            if name.endswith(('.h', '.cpp')):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, top), path


def room_of(relpath):
    parts = relpath.split(os.sep)
    return parts[0] if len(parts) == 2 else None


def problems(layers=('core', 'win32')):
    found = []
    for layer in layers:
        for rel, path in sources(layer):
            room = room_of(rel)
            if room not in ORDER:
                found.append(f'{layer}/{rel}: not in a room ({", ".join(ORDER)})')
                continue
            text = open(path, encoding='utf-8').read()
            for kind, target in INCLUDE.findall(text):
                if kind == '<':
                    if layer == 'core' and target.lower() in ('windows.h', 'winsock2.h', 'objbase.h'):
                        found.append(f'{layer}/{rel}: core includes <{target}>')
                    continue
                head = target.split('/')[0]
                if head not in ORDER or target.count('/') != 1:
                    found.append(f'{layer}/{rel}: include "{target}" does not name its room')
                    continue
                if layer == 'core' and not os.path.exists(os.path.join(ROOT, 'core', target)):
                    found.append(f'{layer}/{rel}: include "{target}" is not a core file')
                if ORDER.index(head) > ORDER.index(room):
                    found.append(f'{layer}/{rel}: room {room} includes the higher room {head} ("{target}")')
    return found


class Rooms(unittest.TestCase):
    def test_rooms_and_includes(self):
        self.assertEqual(problems(), [])

    def test_checker_sees_an_upward_include(self):
        # The check itself: a lower room that includes a higher one is reported.
        import tempfile, shutil
        global ROOT
        saved = ROOT
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, 'core', 'base'))
            os.makedirs(os.path.join(tmp, 'core', 'kiosk'))
            open(os.path.join(tmp, 'core', 'kiosk', 'k.h'), 'w').write('#pragma once\n')
            open(os.path.join(tmp, 'core', 'base', 'b.h'), 'w').write('#include "kiosk/k.h"\n')
            open(os.path.join(tmp, 'core', 'flat.h'), 'w').write('#include <windows.h>\n')
            ROOT = tmp
            try:
                found = problems(('core',))
            finally:
                ROOT = saved
        self.assertTrue(any('base includes the higher room kiosk' in p for p in found), found)
        self.assertTrue(any('flat.h: not in a room' in p for p in found), found)


if __name__ == '__main__':
    if len(sys.argv) > 1 and sys.argv[1] == '--list':
        print('\n'.join(problems()) or 'no problems')
    else:
        unittest.main()

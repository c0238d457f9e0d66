#!/usr/bin/env python3
"""usage: scripts/check_rooms.py [ROOT]

The module's folders stack as rooms, and no file of a lower room includes a
file of a higher one. Reads the sources under ROOT/src (ROOT: the tree this
script is in, unless given) and writes nothing: prints every include between
rooms that goes the wrong way, and every two files (a header and its source
counted as one) that include each other, within a room too; exits 1 when
there is any, 2 for a mistake on the command line, else 0. The suite runs it
(check_rooms_test).
  -h, --help   this text

Rooms from the floor up (one rank may hold two rooms that include nothing of
each other):
  win        owners of Win32 handles
  interface  the interface's records and their rules, result codes, flags,
             the module handle and file name, the rule for comparing names
  image      the page scale, the pixel-size rule and the BMP headers
  cache      the listing cache, a plain container
  settings   the settings table and file, passwords, the prompt and the dialogs
  engine     the engine binding: its declarations, start, text, opening, lock
  files      the user's file and its identity, the working copies
  documents  a request's one piece of document work, the kept documents,
             the probe, outcomes
  pages      page listing, member names, time stamps, rendering
  archive    what a request needs: the request, the listing fetch, member files
  plugin     the exports (the door), their one table of codes, the module entry
"""
import os
import re
import sys

RANK = {"win": 0, "interface": 1, "image": 2, "cache": 3, "settings": 3, "engine": 4, "files": 4, "documents": 5,
        "pages": 6, "archive": 7, "plugin": 8}


def mistake(text):
    sys.stderr.write("check_rooms: %s (see scripts/check_rooms.py --help)\n" % text)
    sys.exit(2)


args = sys.argv[1:]
if any(a in ("-h", "--help") for a in args):
    print(__doc__.strip())
    sys.exit(0)
for a in args:
    if a.startswith("-"):
        mistake("unknown option " + a)
if len(args) > 1:
    mistake("give one ROOT, not " + " ".join(args))
root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
src = os.path.join(root, "src")
if not os.path.isdir(src):
    mistake("%s has no src folder to check" % root)
include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"')
wrong = edges = 0
includes = {}  # a header and its source as one: pdf/probe -> what they include
for room in sorted(os.listdir(src)):
    folder = os.path.join(src, room)
    if not os.path.isdir(folder):
        continue
    if room not in RANK:
        print("check_rooms: %s/ is in no room" % room)
        wrong += 1
        continue
    for name in sorted(os.listdir(folder)):
        if not name.endswith((".h", ".cpp", ".rc")):
            continue
        here = "%s/%s" % (room, name)
        for number, line in enumerate(open(os.path.join(folder, name), encoding="utf-8"), 1):
            m = include.match(line)
            if not m:
                continue
            target_room, target = m.group(1), "%s/%s" % m.group(1, 2)
            if target_room not in RANK:
                continue  # not ours: a generated header
            edges += 1
            includes.setdefault(os.path.splitext(here)[0], set()).add(os.path.splitext(target)[0])
            if target_room == room or RANK[target_room] < RANK[room]:
                continue
            print("WRONG: %s:%d (%s) includes %s (%s)" % (here, number, room, target, target_room))
            wrong += 1
mutual = 0
for here in sorted(includes):
    for target in sorted(includes[here]):
        if here < target and here in includes.get(target, ()):
            print("WRONG: %s and %s include each other" % (here, target))
            mutual += 1
wrong += mutual
print("%d includes between our files, %d going up or both ways" % (edges, wrong))
sys.exit(1 if wrong else 0)

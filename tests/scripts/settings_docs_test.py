#!/usr/bin/env python3
"""usage: tests/scripts/settings_docs_test.py SOURCE_DIR

Checks that every text that lists the settings lists them all: each key of
[UserSetting] that the module reads (a row of src/settings/settings_table.h) has its
line in the sample morvane.ini (docs/morvane.ini) and in README.txt's list
(docs/README.txt), and its row, with what it costs, in the settings tables
of README.md and the user guide (docs/user-guide.md). README.md's sentence on
the viewer's settings window names them all; a problem report asks for the
whole [UserSetting] section and leaves out [SystemSetting]; the fast-mode
limits are said to be each viewer process's; the README's test times name
the machine they were measured on; the fit size's range gives its usable
limits, and README.txt puts empty pages down to a size setting too; fast
mode's look at a kept file by its handle comes in steady turns too. Reads the texts and writes nothing;
prints what is missing, or one line at the end.
  -h, --help   this text
"""
import os
import re
import sys


def command_line(args):
    if any(a in ("-h", "--help") for a in args):
        print(__doc__.strip())
        sys.exit(0)
    for a in args:
        if a.startswith("-"):
            sys.stderr.write("settings_docs_test: unknown option %s (see %s --help)\n" % (a, sys.argv[0]))
            sys.exit(2)
    if len(args) != 1:
        sys.stderr.write("settings_docs_test: give SOURCE_DIR (see %s --help)\n" % sys.argv[0])
        sys.exit(2)
    return args[0]


root = command_line(sys.argv[1:])
failures = []


def fail(text):
    failures.append(text)


def read(path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def flat(text):
    """The text with its line breaks, comment marks and runs of spaces as one space."""
    text = re.sub(r"(?m)^\s*;\s?", "", text)
    return re.sub(r"\s+", " ", text)


# The keys of [UserSetting]: one row each in the table of settings.
table = read("src/settings/settings_table.h")
rows = table[table.index("kSettings[kSettingCount] = {"):]
keys = re.findall(r'\{Setting::k\w+, L"(\w+)",', rows[:rows.index("};")])
if len(keys) < 5:
    fail("only %d [UserSetting] keys found in settings_table.h: %s" % (len(keys), keys))


def section(text, heading):
    """The part of a Markdown text under the heading (to the next of its level or higher)."""
    level = len(heading) - len(heading.lstrip("#"))
    at = text.find(heading + "\n")
    if at < 0:
        return ""
    rest = text[at + len(heading) + 1:]
    end = re.search(r"(?m)^#{1,%d} " % level, rest)
    return rest[:end.start()] if end else rest


def table_rows(text):
    """The rows of the Markdown tables in text, each a list of its cells."""
    rows = []
    for line in text.splitlines():
        if line.startswith("|") and not re.match(r"^\|[-| ]+\|$", line):
            rows.append([c.strip() for c in line.strip().strip("|").split("|")])
    return rows


def check_table(name, text):
    rows = table_rows(text)
    header = rows[0] if rows else []
    if not any("cost" in cell for cell in header):
        fail("%s: the settings table has no column of what each costs" % name)
    for key in keys:
        row = next((r for r in rows[1:] if "`%s`" % key in r[0]), None)
        if row is None:
            fail("%s: no row for %s in the settings table" % (name, key))
        elif len(row) < len(header) or not all(cell and cell != "-" for cell in row):
            fail("%s: the row of %s leaves a cell empty: %s" % (name, key, row))


readme = read("README.md")
guide = read("docs/user-guide.md")
readme_txt = read("docs/README.txt")
sample_ini = read("docs/morvane.ini")

# README.md: the sample lines and the table, where the settings are first told.
readme_settings = readme[readme.index("Settings live in"):readme.index("## Building and testing")]
for key in keys:
    if not re.search(r"(?m)^;?%s=" % key, readme_settings):
        fail("README.md: no %s= line in the sample settings" % key)
check_table("README.md", readme_settings)
window = re.search(r"\(In a viewer, its settings window for the plug-in ([^()]|\([^()]*\))*\)", readme)
if not window:
    fail("README.md: no sentence on what the viewer's settings window edits")
else:
    for key in keys:
        if "`%s`" % key not in window.group(0):
            fail("README.md: the sentence on the settings window does not name %s: %s" % (key, flat(window.group(0))))
    if "keeps every other line" not in flat(window.group(0)):
        fail("README.md: the sentence on the settings window does not say it keeps every other line")

# The guide: its table of the settings, and what a problem report asks for.
check_table("user-guide.md", section(guide, "## The settings"))
report = flat(section(guide, "## Reporting a problem"))
if "whole `[UserSetting]` section" not in report:
    fail("user-guide.md: Reporting a problem does not ask for the whole [UserSetting] section: " + report)
if "leave out `[SystemSetting]`" not in report:
    fail("user-guide.md: Reporting a problem does not say to leave out [SystemSetting] (the passwords)")
if re.search(r"your `dpi` and `fast` settings", report):
    fail("user-guide.md: Reporting a problem still asks for dpi and fast alone")

# README.txt (the zip's): a line of each setting in its list of the settings.
txt_settings = readme_txt[readme_txt.index("The settings\n"):readme_txt.index("Settings from the viewer\n")]
txt_lines = txt_settings.splitlines()
entry_line = re.compile(r"^  \w+=")
for key in keys:
    at = next((i for i, line in enumerate(txt_lines) if line.startswith("  %s=" % key)), None)
    if at is None:
        fail("README.txt: no %s= line in The settings" % key)
        continue
    # Its entry: to the next setting's line, past those stacked right under it
    # (settings told together).
    end = at + 1
    while end < len(txt_lines) and entry_line.match(txt_lines[end]):
        end += 1
    while end < len(txt_lines) and not entry_line.match(txt_lines[end]) and txt_lines[end].strip():
        end += 1
    if "Cost:" not in flat("\n".join(txt_lines[at:end])):
        fail("README.txt: the setting %s does not say what it costs" % key)
if "[UserSetting] section" not in flat(readme_txt):
    fail("README.txt: it does not say that a problem report gives the [UserSetting] section")

# The sample settings file: each key's line, set or commented out.
ini_lines = sample_ini.splitlines()
for key in keys:
    at = next((i for i, line in enumerate(ini_lines) if re.match(r"^;?%s=" % key, line)), None)
    if at is None:
        fail("morvane.ini: no %s= line" % key)
        continue
    start = at
    while start > 0 and ini_lines[start - 1].startswith(";"):
        start -= 1
    if "Cost:" not in flat("\n".join(ini_lines[start:at])):
        fail("morvane.ini: the comment above %s= does not say what it costs" % key)

# Fast mode's limits are each viewer process's, in every text that gives them.
for name, text in (("README.md", readme), ("user-guide.md", guide), ("README.txt", readme_txt),
                   ("morvane.ini", sample_ini)):
    if "each viewer process" not in flat(text):
        fail("%s: it does not say that the fast-mode limits are each viewer process's" % name)
for name, text in (("README.md", readme), ("user-guide.md", guide)):
    if "two copies" not in flat(text):
        fail("%s: it does not say what two processes of one viewer cost" % name)

# The fit size's usable limits (a page image stays under 2 GB), as the guide
# states them, in every text that gives the fit size's range.
limits = ("height=30436", "width=23518", "height=31818", "width=22497")
guide_fit = flat(section(guide, "### A dpi for your screen"))
for name, text in (("user-guide.md", guide_fit), ("README.md", flat(readme_settings)),
                   ("README.txt", flat(txt_settings)), ("morvane.ini", flat(sample_ini))):
    missing = [l for l in limits if l not in text]
    if missing:
        fail("%s: the fit size's range gives no usable limit (%s)" % (name, ", ".join(missing)))
# Empty pages in README.txt's troubles: a size setting too, which replaces dpi while set.
troubles = flat(readme_txt[readme_txt.index("When it does not work\n"):])
empty = next((t for t in troubles.split(" - ") if "come out empty" in t), "")
if not ("height=" in empty and "width=" in empty and "replace dpi" in empty):
    fail("README.txt: empty pages are put down to dpi alone, not to height= or width=: " + empty)

# Fast mode's look at the file by its handle: every two seconds since the
# last one, in steady page turns too, not two seconds after the page before.
fast_section = flat(section(guide, "## Fast mode for large documents"))
if not fast_section:
    fail("user-guide.md: no section Fast mode for large documents")
if "after the one before" in fast_section or "once every two seconds" not in fast_section:
    fail("user-guide.md: fast mode does not say that steady page turns open the file about once every two seconds")
bench_readme = flat(read("bench/README.md"))
if "nothing in steady turns" in bench_readme or "in steady turns about once every two seconds" not in bench_readme:
    fail("bench/README.md: the look by handle is said to cost nothing in steady turns")

# The README's times of the test run: as measured, on a machine it names.
times = flat(readme[readme.index("`./scripts/test.sh` runs as many"):readme.index("The longest are")])
if not re.search(r"\d+ min \d+ s", times) or not re.search(r"\d+ cores", times) or "measured" not in times.lower():
    fail("README.md: the test run's times are not given as measured, with the machine's cores: " + times)

for text in failures:
    print("settings_docs_test: " + text)
if failures:
    sys.exit(1)
print("settings_docs_test: the %d settings (%s) in every text that lists them, with their costs"
      % (len(keys), ", ".join(keys)))

#!/usr/bin/env python3
"""usage: tests/support/pe_tables.py FILE

Prints the export and import tables of a PE file (32- or 64-bit) to standard
output, one sorted line each: "export NAME", "import dll!NAME" (DLL names in
lower case, imports by ordinal as "import dll!#N"), then "machine M". Writes
no file.
  -h, --help   this text
"""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    machine, sections = struct.unpack_from("<HH", data, pe + 4)
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    wide = magic == 0x20B
    directories = optional + (112 if wide else 96)
    table = optional + optional_size
    spans = []
    for i in range(sections):
        size, va, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        spans.append((va, max(size, raw_size), raw))

    def at(rva):
        for va, size, raw in spans:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("RVA %#x outside the sections" % rva)

    def text(rva):
        start = at(rva)
        return data[start:data.index(b"\0", start)].decode("ascii")

    lines = []
    export_rva, export_size = struct.unpack_from("<II", data, directories)
    if export_size:
        d = at(export_rva)
        names, name_table = struct.unpack_from("<I", data, d + 24)[0], struct.unpack_from("<I", data, d + 32)[0]
        for i in range(names):
            lines.append("export " + text(struct.unpack_from("<I", data, at(name_table) + 4 * i)[0]))
    import_rva, import_size = struct.unpack_from("<II", data, directories + 8)
    if import_size:
        d = at(import_rva)
        while True:
            lookup, _, _, name, first = struct.unpack_from("<IIIII", data, d)
            if name == 0:
                break
            dll = text(name).lower()
            thunk = at(lookup or first)
            step, flag = (8, 1 << 63) if wide else (4, 1 << 31)
            while True:
                value = struct.unpack_from("<Q" if wide else "<I", data, thunk)[0]
                if value == 0:
                    break
                if value & flag:
                    lines.append("import %s!#%d" % (dll, value & 0xFFFF))
                else:
                    lines.append("import %s!%s" % (dll, text((value & 0x7FFFFFFF) + 2)))
                thunk += step
            d += 20
    for line in sorted(lines):
        print(line)
    print("machine %#x" % machine)


def command_line(args):
    """The file to read; a mistake on the command line exits 2."""
    if any(a in ("-h", "--help") for a in args):
        print(__doc__.strip())
        sys.exit(0)
    for a in args:
        if a.startswith("-"):
            sys.stderr.write("pe_tables: unknown option %s (see tests/support/pe_tables.py --help)\n" % a)
            sys.exit(2)
    if len(args) != 1:
        sys.stderr.write("pe_tables: give one FILE (see tests/support/pe_tables.py --help)\n")
        sys.exit(2)
    return args[0]


if __name__ == "__main__":
    main(command_line(sys.argv[1:]))

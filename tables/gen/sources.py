"""Readers for the data the table generators start from.

The glyph list and the AFM metrics come from Debian packages (aglfn,
python-matplotlib-data); the encoding tables that no installed file carries are
transcribed by hand into data/ beside this file.
"""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
GLYPH_LIST = "/usr/share/aglfn/glyphlist.txt"
AGLFN = "/usr/share/aglfn/aglfn.txt"
AFM_DIR = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"

# The 14 standard fonts in byte order of their names.
FONT_NAMES = [
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Symbol",
    "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman",
    "ZapfDingbats",
]
TEXT_FONTS = [n for n in FONT_NAMES if n not in ("Symbol", "ZapfDingbats")]


class SourceError(Exception):
    pass


def require(condition, message):
    if not condition:
        raise SourceError(message)


def read_glyph_list():
    """Returns (header lines, [(name, [values])]) of the 2002 glyph list."""
    header, entries = [], []
    with open(GLYPH_LIST, encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#"):
                header.append(line)
                continue
            if not line.strip():
                continue
            name, values = line.split(";")
            entries.append((name, [int(v, 16) for v in values.split()]))
    return header, entries


def read_aglfn():
    """Returns [(name, value)] of the list for new fonts."""
    entries = []
    with open(AGLFN, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            value, name, _ = line.rstrip("\n").split(";")
            entries.append((name, int(value, 16)))
    return entries


class Afm:
    """The parts of one AFM file that the tables use."""

    def __init__(self, font_name):
        self.path = os.path.join(AFM_DIR, font_name + ".afm")
        self.fields = {}
        self.chars = []  # (code, name, width) in file order; code -1 = unencoded
        in_metrics = False
        with open(self.path, encoding="latin-1") as f:
            for line in f:
                line = line.strip()
                if line.startswith("StartCharMetrics"):
                    in_metrics = True
                    continue
                if line.startswith("EndCharMetrics"):
                    in_metrics = False
                    continue
                if in_metrics:
                    self.chars.append(self._char_metric(line))
                    continue
                key, _, value = line.partition(" ")
                if key in ("Comment",):
                    continue
                self.fields.setdefault(key, value.strip())
        require(self.fields.get("FontName") == font_name, f"{self.path}: wrong FontName")
        names = [c[1] for c in self.chars]
        require(len(names) == len(set(names)), f"{self.path}: repeated glyph name")

    @staticmethod
    def _char_metric(line):
        code = name = width = None
        for part in line.split(";"):
            words = part.split()
            if not words:
                continue
            if words[0] == "C":
                code = int(words[1])
            elif words[0] == "WX":
                width = int(words[1])
            elif words[0] == "N":
                name = words[1]
        require(None not in (code, name, width), f"bad metrics line: {line}")
        return code, name, width

    def number(self, key, default=None):
        if key not in self.fields:
            require(default is not None, f"{self.path}: no {key}")
            return default
        value = float(self.fields[key])
        return int(value) if value.is_integer() else value

    def bbox(self):
        return [int(v) for v in self.fields["FontBBox"].split()]

    def widths(self):
        return {name: width for _, name, width in self.chars}

    def encoding(self):
        """The font's built-in encoding: code -> glyph name."""
        return {code: name for code, name, _ in self.chars if code >= 0}

    def notices(self):
        """The copyright notices the file carries, each once."""
        lines = []
        with open(self.path, encoding="latin-1") as f:
            for line in f:
                line = line.strip()
                if line.startswith("Comment Copyright") or line.startswith("Notice "):
                    text = line.split(" ", 1)[1]
                    if text not in lines:
                        lines.append(text)
        return lines


def read_afms():
    return {name: Afm(name) for name in FONT_NAMES}


def _data_lines(file_name):
    with open(os.path.join(DATA, file_name), encoding="ascii") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if line:
                yield line


def _codes(field):
    return [] if field == "-" else [int(c, 8) for c in field.split(",")]


def read_code_columns(file_name, column_count):
    """Reads a transcribed table of glyph names and codes: one 256-entry name table a column."""
    tables = [[None] * 256 for _ in range(column_count)]
    for name, *columns in _data_lines(file_name):
        require(len(columns) == column_count, f"{file_name}: bad line for {name}")
        for table, field in zip(tables, columns):
            for code in _codes(field):
                require(table[code] is None, f"{file_name}: code {code:o} twice")
                table[code] = name
    return tables


def read_latin_encodings():
    """Returns three 256-entry name tables: standard, MacRoman, WinAnsi."""
    return read_code_columns("latin_encodings.txt", 3)


def read_expert_encodings():
    """Returns two 256-entry name tables: MacExpert, Expert."""
    return read_code_columns("expert_encodings.txt", 2)


def ebcdic_1047():
    """Code page 1047 as 256 Unicode values, from the C library's converter."""
    out = subprocess.run(["iconv", "-f", "IBM1047", "-t", "UTF-32BE"],
                         input=bytes(range(256)), capture_output=True, check=True)
    require(len(out.stdout) == 1024, "iconv: code page 1047 is not one value a byte")
    return [int.from_bytes(out.stdout[i:i + 4], "big") for i in range(0, 1024, 4)]


def decode_byte(codec, code):
    try:
        return ord(bytes([code]).decode(codec))
    except UnicodeDecodeError:
        return None

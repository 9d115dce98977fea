#!/usr/bin/env python3
"""Writes the sample data set that the HG test peer serves.

make_hg_sample.py OUTDIR [--scenario NAME] [--large] [--corpus] [--desktop]

OUTDIR receives one TSV per reply kind, the header being the reply's column
names and every further line one row (values may hold "~", leading and
trailing blanks and UTF-8 text, never a TAB or a line break):

  user.tsv               ordinal 1 (the accepted service user)
  credentials.tsv        the peer's credential table: PART1 PART2 PASSWORD
                         USERID APPROVED (peer only, never sent); the first
                         row is the sample user, a later one reaches the same
                         user with quotes in its texts, "ghost" has no user row
  rejected.tsv           credentials the peer refuses and the code it sends
  country.tsv            ordinal 2
  countryPublications.tsv  ordinal 5 (column _COUNTRY: the peer's filter)
  publisherUpdates.tsv   ordinal 6 (column _COUNTRY likewise)
  publisher.tsv          ordinal 8      publication.tsv  ordinal 9
  section.tsv            ordinal 10     colour.tsv       ordinal 11
  mechspec.tsv           ordinal 12     size.tsv         ordinal 13
  style.tsv              ordinal 14     date.tsv         ordinal 24
  colourProfile.tsv      ordinal 25
  rev2/*.tsv             the tables that revision 2 of the server changes
                         (whole tables; the others stay as in revision 1)
  profiles/<PATH>/<FILENAME>  the profile files the image URL serves
  shipped/CMYK, shipped/Gray  the profiles the program ships
  expected/<scenario>/<table>.tsv   the rows a synchronisation leaves in the
                         local table (local column names, rows sorted, NULL
                         as the empty text, numbers without a trailing ".0"):
                         publisher ... colourProfile, country (with the
                         choices), user (without its syncTime)
  expected/<scenario>/mechspec_settings.json   each stored mech spec's check
                         settings ({"sev": text or list, limits, "P": [...]})
  catalogue.tsv          the check catalogue the expected settings assume:
                         CODE KEY TYPE (legacy code, check key, type word)
  scenarios.json         what each scenario selects and runs

Columns whose name begins with "_" are the peer's own and never sent.

--desktop writes the set the desktop road (tools/run-desktop) serves: the
above with the sample database's rows (samples/sample-db.json: publishers,
publications, sections, colours, mech specs with their check settings as
generic check columns, sizes, styles, colour profiles) in the server's
columns, and a second approved user, "accepting" (GB, U-4713), whose user type
makes the program accept checked files rather than send them. It stops with
an error when a row or a check setting of the sample database would not come
back the same from a synchronisation, so that the program's start-up
synchronisation never replaces the sample with something else.

--large adds large/ with 2,000 publishers, 20,000 publications, 60,000
sections and 4,000 mech specs (no expected rows). --corpus adds corpus/ with
reply bodies: every reply of the sample, its trace file, damaged copies (cut,
bits flipped, "~" or TABs injected, line breaks after every "~", twenty
randomly edited), a 1 MB value, 100,000 columns, a value cut by 200,000 "~",
a row and a header of 100 MiB of TABs, error replies, and
manifest.tsv with each file's ordinal, expected outcome and row counts.
"""

import argparse
import json
import math
import os
import random
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))

GS_ICC = "/usr/share/color/icc/ghostscript"
FREE_ICC = "/usr/share/color/icc"


# --- the local tables' descriptors, read from the record definitions --------

def read_descriptors():
    text = open(os.path.join(ROOT, "tsdb/source/DBRecords.cpp"), encoding="utf-8").read()
    tables = {}
    for m in re.finditer(r"std::array<DBColumn<(\w+)>, \d+> \w+\{\{(.*?)\}\};", text, re.S):
        cols = re.findall(r'\{"(\w+)", "(\w+)", "(\w+)",', m.group(2))
        tables[m.group(1)] = cols
    return tables


def read_legacy_codes():
    text = open(os.path.join(ROOT, "preflightEngine/TessarinPDF/Source/Settings/LegacyCheckCodes.cpp"),
                encoding="utf-8").read()
    codes = {}
    for m in re.finditer(r"/\*\s*(\d+) \*/ (nullptr|\"(\w+)\")", text):
        codes[int(m.group(1))] = m.group(3) or ""
    return codes


def read_descriptions():
    with open(os.path.join(ROOT, "resources/PDFDetectableProblemDescriptions.json"),
              encoding="utf-8") as f:
        return json.load(f)


# --- sample rows -------------------------------------------------------------

COUNTRIES = [("GB", "United Kingdom"), ("DE", "Deutschland"), ("AT", "Österreich"),
             ("FR", "France")]

NAMED_CHECK_COLUMNS = [
    "ALL_JPEG", "ALL_TRUETYP_FONTS", "ALLOW_TRTYPCIDFONTS_TSPDF", "ALLOW_TYP1CIDFONTS_TSPDF",
    "ALL_MULTMAST_FONTS", "ALLOW_TYP3FONTS_TSPDF", "ALLOW_TYP3BMPFONTS_TSPDF",
    "ALLOW_LABEPS_TSPDF", "ALL_MULTI_PAGE", "ALLOW_RGBEPS_TSPDF", "REQ_BASE4",
    "DESTINATION_ACCEPTS_FLOAT", "MAX_PDF_VERSION", "MIN_PDF_VERSION", "MINSCREENEDTEXTSIZE",
    "MINSEPARATEDTEXTSIZE", "MINSOLIDTEXTSIZE", "WARN_EFFECTIVE_DPI_BELOW",
    "FAULT_EFFECTIVE_DPI_BELOW", "BITMAP_RES"]


def generic(code, pos):
    return "CHK_%04X_23%04X%02d" % (code, code, pos)


def pick_generic_columns(codes, descriptions):
    """Generic columns: two checks of every description type at their
    positions, and columns that must be ignored."""
    by_type = {}
    for code in sorted(codes):
        key = codes[code]
        if key and key in descriptions:
            by_type.setdefault(descriptions[key].get("type"), []).append(code)
    cols = []
    for kind, code_list in sorted(by_type.items()):
        for code in code_list[:2]:
            if kind == "boolean":
                cols.append(generic(code, 0))
            elif kind in ("limitsLow", "limitsHigh", "combiningParameterLow"):
                cols += [generic(code, d) for d in (0, 1, 2, 5)]
            else:
                cols += [generic(code, d) for d in (0, 2)]
    empty = next(c for c in sorted(codes) if not codes[c])
    undescribed = next((c for c in sorted(codes) if codes[c] and codes[c] not in descriptions),
                       None)
    bad = ["BAD_INDEX_2301B100",      # 433: past the table
           "BAD_EMPTY_23%04X00" % empty,  # an empty position
           "BAD_NOTHEX_230G1200",     # not hexadecimal
           "_23"]                      # too short to be generic
    if undescribed is not None:
        bad.append("BAD_NODESC_23%04X00" % undescribed)
    return cols, bad


def fmt(v):
    if isinstance(v, float):
        r = repr(v)
        return r[:-2] if r.endswith(".0") else r
    return str(v)


class Sample:
    def __init__(self, n_publishers=12, n_publications=40, n_sections=120, n_specs=24,
                 codes=None, descriptions=None, small=True):
        rnd = random.Random(7)
        self.codes, self.descriptions = codes, descriptions
        self.generic_cols, self.bad_cols = pick_generic_columns(codes, descriptions)
        self.tables = {}
        # user and credentials
        self.tables["user"] = (["USERID", "COUNTRY", "REFRESH_HOURS", "UPLOAD_ON",
                                "UPLOAD_DISCARDS", "KEY_UTYP"],
                               [["U-4711", "GB", "2", "1", "0", "5"]])
        self.tables["credentials"] = (
            ["PART1", "PART2", "PASSWORD", "USERID", "APPROVED"],
            [["sample", "GB", "s3cret pass", "U-4711", "1"],
             ["waiting", "DE", "later", "U-4712", "0"],
             # the same user under credentials that hold quotes of both kinds
             ["o'brien", "GB \"east\"", "pa'ss\"word", "U-4711", "1"],
             # an approved login whose user has no row: the user query is empty
             ["ghost", "GB", "no row", "U-4799", "1"]])
        self.tables["rejected"] = (
            ["PART1", "PART2", "PASSWORD", "CODE", "MESSAGE"],
            [["nobody", "GB", "s3cret pass", "Q1000", "Unknown user."],
             ["sample", "GB", "wrong", "Q1001", "Wrong password."],
             ["waiting", "DE", "later", "Q1006", "The user is not approved yet."]])
        self.tables["country"] = (["CODE", "NAME"], [[c, n] for c, n in COUNTRIES])
        self.tables["date"] = (["DATE"], [["Tue, 15 Dec 2026 08:30:00 GMT   "]])

        # publishers
        pcols = ["PUBLISHERID", "RCODE", "COUNTRY", "NAME", "COMPANY_NAME", "PRI_CONTACT",
                 "PHONE_NUMBER", "FAX_NUMBER", "STREET", "STREET2", "STREET3", "SUBURB", "ZIP",
                 "STATE", "EMAIL_ADDRESS", "MAIN_URL", "COMMENTS", "UOM", "COMPRESSION",
                 "MISC_FLAGS", "LASTVISITED", "PR_USE_GWG_JOB_TICKET"]
        names = ["Northern Press", "Zeitungsverlag Süd", "Édition Lumière", "Wiener Blätter"]
        prows = []
        for i in range(n_publishers):
            pid = 101 + i
            country = COUNTRIES[i % len(COUNTRIES)][0]
            name = "%s %d" % (names[i % len(names)], i)
            code = "P%d" % pid
            if small and i == 5:
                code = "AB C"  # a code with a space
            if small and i == 1:
                name = "  " + name + "  "  # padded
            comments = "weekly ~ monthly" if small and i == 2 else "Comment %d" % i
            prows.append([str(pid), code, country, name, "Company %d Ltd" % i, "Contact %d" % i,
                          "+44 20 %04d" % i, "", "%d High Street" % (i + 1), "", "", "Town",
                          "Z%04d" % i, "", "ads%d@example.test" % i,
                          "https://p%d.example.test/" % i, comments, str(i % 3),
                          str(i % 2), str(i * 3), str(1700000000 + i), str(i % 2)])
        self.tables["publisher"] = (pcols, prows)

        # publications
        ncols = ["NID", "RID", "NCODE", "NNAME", "NCONTACT_NAMES", "NPHONE_NUMBER",
                 "NFAX_NUMBER", "NEMAIL_ADDRESS", "NMAIN_URL", "NDEADLINES_URL",
                 "NDEADLINES_CMTS", "NRATES_URL", "NRATES_CMTS", "NSTATS_URL", "NSTATS_CMTS",
                 "COMMENTS", "PN_USE_GWG_JOB_TICKET"]
        nrows = []
        for j in range(n_publications):
            nid = 1001 + j
            rid = 101 + (j % n_publishers)
            title = "Daily %d" % j if j % 3 else "Tägliche Zeitung %d" % j
            if small and j == 4:
                title = " Padded Weekly 4   "
            nrows.append([str(nid), str(rid), "N%d" % nid, title, "Desk %d" % j,
                          "+49 30 %04d" % j, "", "desk%d@example.test" % j, "", "", 
                          "Deadline ~ 2 days" if small and j == 7 else "", "", "", "", "",
                          "", str(j % 2)])
        self.tables["publication"] = (ncols, nrows)

        # mech specs (publisher of spec k: 101 + k % publishers)
        spec_ids = [501 + k for k in range(n_specs)]
        scols = ["MID", "NID", "SCODE", "SNAME", "SCOMMENTS", "SCOMMENTS_URL"]
        srows = []
        for s in range(n_sections):
            nid = 1001 + (s % n_publications)
            rid = 101 + ((s % n_publications) % n_publishers)
            own = [m for m in spec_ids if 101 + (m - 501) % n_publishers == rid]
            mid = 0 if s % 17 == 16 or not own else own[(s // n_publications) % len(own)]
            srows.append([str(mid), str(nid), "S%d" % s, "Section %d" % s, "", ""])
        if small:
            # a publication of publisher 105 (GB) whose only section names
            # no mech spec
            nrows.append(["1042", "105", "N1042", "Beilage ohne Vorgaben", "", "", "", "", "",
                          "", "", "", "", "", "", "", "0"])
            srows.append(["0", "1042", "S-1042", "Beilage", "", ""])
        self.tables["section"] = (scols, srows)

        ccols = ["PUBLISHERID", "TYPE", "NAME", "CYAN", "MAGENTA", "YELLOW", "BLACK"]
        crows = []
        for i in range(n_publishers):
            for t in range(2):
                crows.append([str(101 + i), str(t + 1), ["Rot", "Bleu"][t] + " %d" % i,
                              str(i * 5 % 100), str(t * 40), str(90 - i), "0"])
        self.tables["colour"] = (ccols, crows)

        self.make_specs(spec_ids, n_publishers, rnd, small)

        zcols = ["MECHSPECID", "COLUMNS", "SIZENAME", "WIDTH", "FIXEDWIDTH", "DEPTH",
                 "FIXEDDEPTH", "REQUIRE2DPS", "BLD_WIDTH", "BLD_HEIGHT", "TYP_WIDTH",
                 "TYP_HEIGHT"]
        zrows = []
        for k, mid in enumerate(spec_ids):
            for z in range(4 if k % 3 else 5):
                w = 50.0 + 10 * z + k
                d = 100.0 + 20 * z
                bw = w + 6 if z % 2 == 0 else 0
                bh = d + 6.5 if z % 3 == 0 else 0
                tw = w - 10 if z != 1 else 0
                th = d - 8 if z == 2 else ""
                zrows.append([str(mid), str(z + 1), "Size %d/%d" % (k, z), fmt(w), str(z % 2),
                              fmt(d), "1", str(k % 2), fmt(float(bw)), fmt(float(bh)),
                              fmt(float(tw)), fmt(th) if th != "" else ""])
        self.tables["size"] = (zcols, zrows)

        yrows = []
        for k, mid in enumerate(spec_ids):
            for st in range(k % 3 + 1):
                yrows.append([str(mid), str((k + st) % 6)])
        self.tables["style"] = (["MECHSPECID", "STYLE"], yrows)

        # colour profiles: three shipped, four downloaded, one without a file
        # name and one repeating a name
        self.profiles = [
            (1, "2024-01-10", "default_cmyk.icc", "", os.path.join(GS_ICC, "default_cmyk.icc"), "CMYK"),
            (2, "2024-01-10", "ps_cmyk.icc", "", os.path.join(GS_ICC, "ps_cmyk.icc"), "CMYK"),
            (3, "2024-01-10", "default_gray.icc", "", os.path.join(GS_ICC, "default_gray.icc"), "Gray"),
            (4, "2024-02-01", "Press Coated.icc", "press\\v2\\", os.path.join(GS_ICC, "ps_cmyk.icc"), None),
            (5, "2024-02-01", "Gray CIE L.icc", "grey\\", os.path.join(FREE_ICC, "Gray-CIE_L.icc"), None),
            (6, "2024-02-02", "sgray.icc", "grey\\", os.path.join(GS_ICC, "sgray.icc"), None),
            (7, "2024-02-03", "Newsprint [v1].icc", "news/", os.path.join(GS_ICC, "default_cmyk.icc"), None),
            (8, "2024-02-04", "", "empty\\", None, None),
            (9, "2024-02-05", "Press Coated.icc", "press\\v3\\", os.path.join(GS_ICC, "default_cmyk.icc"), None),
        ]
        self.tables["colourProfile"] = (
            ["PROFILEID", "DATEMODIFIED", "FILENAME", "PATH"],
            [[str(p[0]), p[1], p[2], p[3]] for p in self.profiles])
        self.derive_country_lists()

    def make_specs(self, spec_ids, n_publishers, rnd, small):
        cols = (["MECHSPECID", "PUBLISHERID", "NAME", "PRINT_MARKS", "PRINT_MARKS_SIZE",
                 "PRINT_MARKS_OFFSET", "PG_GREY", "PG_GREY_TYPE_23015C00", "PG_PROCESS",
                 "PG_PROCESS_TYPE_23015B00", "ALLOW_VARIABLE_JOB_SIZES"] + NAMED_CHECK_COLUMNS +
                self.generic_cols + self.bad_cols)
        rows = []
        process_ids = [1, 2, 4, 7, 9]
        grey_ids = [3, 5, 6, 8]
        for k, mid in enumerate(spec_ids):
            pub = 101 + k % n_publishers
            row = {"MECHSPECID": str(mid), "PUBLISHERID": str(pub),
                   "NAME": "Spec %d%s" % (k, " (Zeitung)" if k % 4 == 1 else ""),
                   "PRINT_MARKS": "1" if k % 3 else "0",
                   "PRINT_MARKS_SIZE": fmt(5.0 + k % 4), "PRINT_MARKS_OFFSET": fmt(2.5),
                   "ALLOW_VARIABLE_JOB_SIZES": str(k % 2)}
            if small:
                # profile type 1 only where one publisher alone names the profile
                row["PG_PROCESS"] = str(process_ids[k % len(process_ids)])
                row["PG_PROCESS_TYPE_23015B00"] = "1" if k < 5 else "2"
                row["PG_GREY"] = str(grey_ids[k % len(grey_ids)]) if k % 5 else ""
                row["PG_GREY_TYPE_23015C00"] = "1" if 0 < k < 4 else "0"
            for n, c in enumerate(NAMED_CHECK_COLUMNS):
                if c in ("MAX_PDF_VERSION", "MIN_PDF_VERSION"):
                    row[c] = ["", "2.0", "1.2", "1.5", "0"][(k + n) % 5]
                elif c in ("MINSCREENEDTEXTSIZE", "MINSEPARATEDTEXTSIZE", "MINSOLIDTEXTSIZE"):
                    row[c] = ["", "6", "7.5", "-1"][(k + n) % 4]
                elif c == "WARN_EFFECTIVE_DPI_BELOW":
                    row[c] = ["150", "", "200"][k % 3]
                elif c == "FAULT_EFFECTIVE_DPI_BELOW":
                    row[c] = ["100", "120", ""][k % 3]
                elif c == "BITMAP_RES":
                    row[c] = ["3000", "1200", "", "0"][k % 4]
                else:
                    row[c] = "1" if (k + n) % 3 else ["0", ""][k % 2]
            for g, c in enumerate(self.generic_cols + self.bad_cols):
                if (k + g) % 4 == 0:
                    continue
                code = int(c[-6:-2], 16) if re.fullmatch(r"[0-9A-F]{4}", c[-6:-2] or "") else -1
                key = self.codes.get(code, "")
                kind = self.descriptions.get(key, {}).get("type") if key else None
                if kind == "boolean":
                    row[c] = str([2, 3, 4, 7][(k + g) % 4])
                elif kind in ("parameter", "stringParameter"):
                    row[c] = ["A4", "Überdruck", "12.5", " x "][(k + g) % 4]
                else:
                    row[c] = fmt([12.0, 3.5, 300.0, 0.25][(k + g) % 4])
            rows.append([row.get(c, "") for c in cols])
        self.tables["mechspec"] = (cols, rows)

    def derive_country_lists(self):
        pcols, prows = self.tables["publisher"]
        ncols, nrows = self.tables["publication"]
        publishers = {r[0]: dict(zip(pcols, r)) for r in prows}
        cp, pu = [], []
        for r in nrows:
            n = dict(zip(ncols, r))
            p = publishers.get(n["RID"])
            if p is None:
                continue
            cp.append([p["COUNTRY"], p["PUBLISHERID"], p["NAME"], n["NID"], n["NNAME"]])
            pu.append([p["COUNTRY"], p["PUBLISHERID"], p["RCODE"], n["NID"], n["NCODE"],
                       p["LASTVISITED"]])
        self.tables["countryPublications"] = (["_COUNTRY", "RID", "RNAME", "NID", "NNAME"], cp)
        self.tables["publisherUpdates"] = (["_COUNTRY", "RID", "RCODE", "NID", "NCODE",
                                            "LASTVISITED"], pu)

    def revision2(self):
        """The server's second revision: one publisher renamed and restamped,
        a publication gone, one added, a section added, a mech spec changed."""
        import copy
        r2 = copy.deepcopy(self)
        pcols, prows = r2.tables["publisher"]
        for r in prows:
            if r[0] in ("101", "106"):
                r[pcols.index("LASTVISITED")] = str(int(r[pcols.index("LASTVISITED")]) + 5000)
            if r[0] == "101":
                r[pcols.index("NAME")] = "Northern Press Group"
        ncols, nrows = r2.tables["publication"]
        nrows[:] = [r for r in nrows if r[0] != "1013"]  # publisher 101 drops it
        for r in nrows:
            if r[0] == "1002":
                r[ncols.index("NNAME")] = "Daily 1 (renamed)"
        nrows.append(["1041", "106", "N1041", "Neue Ausgabe", "", "", "", "", "", "", "", "",
                      "", "", "", "", "0"])
        scols, srows = r2.tables["section"]
        srows.append(["501", "1001", "S-new", "Added section", "", ""])
        srows.append(["506", "1041", "S-1041", "Sektion", "", ""])
        mcols, mrows = r2.tables["mechspec"]
        for r in mrows:
            if r[0] == "501":
                r[mcols.index("ALL_JPEG")] = "0" if r[mcols.index("ALL_JPEG")] == "1" else "1"
                r[mcols.index("NAME")] = "Spec 0 v2"
        zcols, zrows = r2.tables["size"]
        for r in zrows:
            if r[0] == "501":
                r[zcols.index("WIDTH")] = fmt(float(r[zcols.index("WIDTH")]) + 1)
        r2.derive_country_lists()
        return r2

    def write(self, outdir, only=None):
        os.makedirs(outdir, exist_ok=True)
        for name, (cols, rows) in self.tables.items():
            if only is not None and name not in only:
                continue
            write_tsv(os.path.join(outdir, name + ".tsv"), cols, rows)


def write_tsv(path, cols, rows):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\t".join(cols) + "\n")
        for r in rows:
            assert len(r) == len(cols), (path, r)
            for v in r:
                assert "\t" not in v and "\n" not in v, (path, v)
            f.write("\t".join(r) + "\n")


# --- what a synchronisation leaves behind -------------------------------------

def leading_number(text):
    m = re.match(r"\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", text)
    return float(m.group(0)) if m else 0.0


def client_value(text):
    # the reader drops leading blanks of a field, then trims blanks, tabs
    # and line ends on both sides
    return text.lstrip(" ").strip(" \t\r\n")


SEVERITY_RANK = {"ignore": 1, "note": 2, "warn": 3, "fault": 4}


def mech_settings(row, codes, descriptions):
    s = {}

    def add_sev(key, sev):
        entry = s.setdefault(key, {})
        if "sev" in entry:
            entry["sev"] = (entry["sev"] if isinstance(entry["sev"], list) else [entry["sev"]]) + [sev]
        else:
            entry["sev"] = sev

    def first_sev(entry):
        v = entry.get("sev")
        return v[0] if isinstance(v, list) else v

    def set_limit(key, level, x):
        entry = s.setdefault(key, {})
        entry[level] = float(x)
        if SEVERITY_RANK[level] > SEVERITY_RANK.get(first_sev(entry), 0):
            entry["sev"] = level

    v = lambda c: row.get(c, "")
    num = lambda c: leading_number(v(c))
    for col, keys in [("ALL_JPEG", None), ("ALL_TRUETYP_FONTS", ["TrueTypeFontUsed"]),
                      ("ALLOW_TRTYPCIDFONTS_TSPDF", ["CIDType2FontUsed"]),
                      ("ALLOW_TYP1CIDFONTS_TSPDF", ["CIDType0FontUsed"]),
                      ("ALL_MULTMAST_FONTS", ["MMType1FontUsed"]),
                      ("ALLOW_TYP3FONTS_TSPDF", ["Type3FontUsed"]),
                      ("ALLOW_TYP3BMPFONTS_TSPDF", ["Type3BitmapFontUsed"]),
                      ("ALLOW_LABEPS_TSPDF", ["LabColourSpaceUsed"]),
                      ("ALL_MULTI_PAGE", ["PDFMultiPage"]),
                      ("ALLOW_RGBEPS_TSPDF", ["DeviceRGBColourSpaceUsed", "CalRGBColourSpaceUsed",
                                              "ICCBasedRGBUsed"])]:
        if v(col) != "1":
            if keys is None:
                add_sev("ImageJPEGEncoded", "fault")
                add_sev("ImageNotJPEGEncoded", "ignore")
            else:
                for k in keys:
                    add_sev(k, "fault")
    if v("REQ_BASE4") == "1":
        add_sev("Base14FontNotEmbedded", "fault")
    if v("DESTINATION_ACCEPTS_FLOAT") != "1":
        set_limit("FloatLR", "fault", 0)
        set_limit("FloatTB", "fault", 0)
    for col, key in (("MAX_PDF_VERSION", "PDFVersionTooHigh"),
                     ("MIN_PDF_VERSION", "PDFVersionTooLow")):
        if num(col) != 0:
            set_limit(key, "fault", min(max(num(col), 1.3), 1.7))
    for col, key in (("MINSCREENEDTEXTSIZE", "ScreenedTextTooSmall"),
                     ("MINSEPARATEDTEXTSIZE", "SeparatedTextTooSmall"),
                     ("MINSOLIDTEXTSIZE", "SolidTextTooSmall"),
                     ("WARN_EFFECTIVE_DPI_BELOW", "ResTooLowContone")):
        if num(col) > 0:
            set_limit(key, "warn", num(col))
    if num("FAULT_EFFECTIVE_DPI_BELOW") > 0:
        set_limit("ResTooLowContone", "fault", num("FAULT_EFFECTIVE_DPI_BELOW"))
    if num("BITMAP_RES") != 0:
        set_limit("ResTooLowBitmap", "warn", min(num("BITMAP_RES"), 2400))

    for col in sorted(row):
        value = row[col]
        if not value or len(col) < 10 or col[-9:-6] != "_23":
            continue
        h, d = col[-6:-2], col[-2:]
        if not re.fullmatch(r"[0-9A-Fa-f]{4}", h):
            continue
        key = codes.get(int(h, 16), "")
        if not key or key not in descriptions:
            continue
        kind = descriptions[key].get("type")
        if kind == "boolean":
            try:
                n = int(value)
            except ValueError:
                continue
            if n in (2, 3, 4):
                add_sev(key, ["note", "warn", "fault"][n - 2])
        elif kind in ("limitsLow", "limitsHigh"):
            if d in ("00", "01", "02"):
                set_limit(key, ["note", "warn", "fault"][int(d)], leading_number(value))
        elif kind in ("parameter", "stringParameter"):
            if not d.isdigit():
                continue
            p = s.setdefault(key, {}).setdefault("P", [])
            while len(p) <= int(d):
                p.append("")
            p[int(d)] = value
        elif kind == "combiningParameterLow":
            entry = s.setdefault(key, {})
            for level in ("note", "warn", "fault"):
                entry.setdefault(level, 0.0)
            if d in ("00", "01"):
                entry[["note", "warn"][int(d)]] = leading_number(value)
    return s


class LocalDB:
    """The local tables as a synchronisation leaves them: the selection step,
    the change detection and the reloads, and the colour-profile refresh."""

    def __init__(self, descriptors):
        self.d = descriptors
        self.t = {n: [] for n in ("publisher", "publication", "section", "colour", "mechspec",
                                  "size", "style", "colourProfile")}
        self.settings = {}

    @staticmethod
    def row_from_reply(cols, reply, record):
        r = dict(zip(cols, reply))
        out = {}
        for local, typ, col in record:
            if col == "NA":
                out[local] = None
                continue
            val = client_value(r.get(col, ""))
            if val == "" and typ in ("int", "double", "bool", "DBID", "int64_t"):
                val = "0"
            if typ in ("int", "bool", "DBID", "int64_t"):
                try:
                    val = int(val)
                except ValueError:
                    pass
            elif typ == "double":
                try:
                    val = float(val)
                except ValueError:
                    pass
            out[local] = val
        return out

    def reply_rows(self, server, table, idcol, ids, record_name):
        cols, rows = server.tables[table]
        got = []
        for r in rows:
            rd = dict(zip(cols, r))
            if ids is not None and client_value(rd.get(idcol, "")) not in ids:
                continue
            row = self.row_from_reply(cols, r, self.d[record_name])
            if table == "size":
                num = lambda c: leading_number(client_value(rd.get(c, "")))
                w, dp = num("WIDTH"), num("DEPTH")
                hb = (num("BLD_WIDTH") - w) / 2 if num("BLD_WIDTH") > 0 else 0.0
                vb = (num("BLD_HEIGHT") - dp) / 2 if num("BLD_HEIGHT") > 0 else 0.0
                ht = (w - num("TYP_WIDTH")) / 2 if num("TYP_WIDTH") > 0 else 0.0
                vt = (dp - num("TYP_HEIGHT")) / 2 if num("TYP_HEIGHT") > 0 else 0.0
                row.update(bleedLeft=hb, bleedRight=hb, bleedTop=vb, bleedBottom=vb,
                           typeLeft=ht, typeRight=ht, typeTop=vt, typeBottom=vt)
            if table == "mechspec":
                clean = {c: client_value(x) for c, x in rd.items()}
                self.settings[row["mechSpecID"]] = mech_settings(clean, server.codes,
                                                                 server.descriptions)
                if clean.get("PRINT_MARKS") != "1":
                    row["printerMarkSize"] = 0.0
                    row["printerMarkOffset"] = 0.0
                row.pop("settingsBlob", None)
            got.append(row)
        return got

    def sync(self, server, countries, selected):
        """countries: code -> choice; selected: publication IDs."""
        t = self.t
        # selection step
        all_codes = [c for c, _ in COUNTRIES if countries.get(c) == "ALL"]
        inc_pubs = {p["publisherID"] for p in t["publisher"] if p["countryCode"] in all_codes}
        for n in t["publication"]:
            n["include"] = 1 if (n["publisherID"] in inc_pubs or
                                 n["publicationID"] in selected) else 0
        obsolete_n = {n["publicationID"] for n in t["publication"] if n["include"] == 0}
        live_r = {n["publisherID"] for n in t["publication"] if n["include"] == 1}
        obsolete_r = {p["publisherID"] for p in t["publisher"] if p["publisherID"] not in live_r}
        obsolete_m = {m["mechSpecID"] for m in t["mechspec"] if m["publisherID"] in obsolete_r}
        self.drop("size", "mechSpecID", obsolete_m)
        self.drop("style", "mechSpecID", obsolete_m)
        self.drop("mechspec", "mechSpecID", obsolete_m)
        self.drop("section", "publicationID", obsolete_n)
        self.drop("publication", "publicationID", obsolete_n)
        self.drop("colour", "publisherID", obsolete_r)
        self.drop("publisher", "publisherID", obsolete_r)
        for m in obsolete_m:
            self.settings.pop(m, None)

        for code, _ in COUNTRIES:
            choice = countries.get(code)
            if choice not in ("ALL", "SELECTED"):
                continue
            ucols, urows = server.tables["publisherUpdates"]
            changes = [dict(zip(ucols, r)) for r in urows if r[0] == code]
            listed = {int(c["NID"]) for c in changes}
            country_pubs = {p["publisherID"] for p in t["publisher"] if p["countryCode"] == code}
            t["publication"] = [n for n in t["publication"]
                                if n["publicationID"] in listed or
                                n["publisherID"] not in country_pubs]
            if choice == "SELECTED":
                changes = [c for c in changes if int(c["NID"]) in selected]
            stamps = {p["publisherID"]: p["lastModified"] for p in t["publisher"]}
            changes = [c for c in changes if stamps.get(int(c["RID"])) != int(c["LASTVISITED"])]
            upd_r = {c["RID"] for c in changes}
            upd_n = {c["NID"] for c in changes}
            if not upd_r:
                continue
            ir = {int(x) for x in upd_r}
            inn = {int(x) for x in upd_n}
            self.drop("publisher", "publisherID", ir)
            t["publisher"] += self.reply_rows(server, "publisher", "PUBLISHERID", upd_r,
                                              "DBPublisher")
            self.drop("colour", "publisherID", ir)
            t["colour"] += self.reply_rows(server, "colour", "PUBLISHERID", upd_r, "DBColour")
            self.drop("publication", "publicationID", inn)
            t["publication"] += self.reply_rows(server, "publication", "NID", upd_n,
                                                "DBPublication")
            have_r = {p["publisherID"] for p in t["publisher"]}
            t["publication"] = [n for n in t["publication"] if n["publisherID"] in have_r]
            self.drop("section", "publicationID", inn)
            t["section"] += self.reply_rows(server, "section", "NID", upd_n, "DBSection")
            upd_m = {str(s["mechSpecID"]) for s in t["section"]
                     if s["publicationID"] in inn} - {"0"}
            if upd_m:
                im = {int(x) for x in upd_m}
                self.drop("mechspec", "mechSpecID", im)
                t["mechspec"] += self.reply_rows(server, "mechspec", "MECHSPECID", upd_m,
                                                 "DBMechSpec")
                self.drop("size", "mechSpecID", im)
                t["size"] += self.reply_rows(server, "size", "MECHSPECID", upd_m, "DBSize")
                self.drop("style", "mechSpecID", im)
                t["style"] += self.reply_rows(server, "style", "MECHSPECID", upd_m, "DBStyle")

        # colour profiles
        ids = set()
        for m in t["mechspec"]:
            ids.add(str(m["processProfileID"]))
            ids.add(str(m["grayscaleProfileID"]))
        if not ids:
            return
        temp = [p for p in self.reply_rows(server, "colourProfile", "PROFILEID", ids,
                                           "DBColourProfile") if p["fileName"] != ""]
        for p in temp:
            owner = None
            for m in t["mechspec"]:
                if ((m["processProfileType"] == 1 and m["processProfileID"] == p["profileID"]) or
                        (m["grayscaleProfileType"] == 1 and
                         m["grayscaleProfileID"] == p["profileID"])):
                    owner = m["publisherID"]
                    break
            p["ownerID"] = owner
            p.pop("md5", None)
        t["colourProfile"] = temp

    def drop(self, table, col, ids):
        self.t[table] = [r for r in self.t[table] if r[col] not in ids]

    def write(self, outdir, server=None, countries=None):
        os.makedirs(outdir, exist_ok=True)
        if server is not None:
            # the country list with the user's choices kept, and the user row
            # (its syncTime is the run's time and left out)
            ccols, crows = server.tables["country"]
            write_tsv(os.path.join(outdir, "country.tsv"), ["code", "name", "choice"],
                      sorted([client_value(r[0]), client_value(r[1]),
                              countries.get(client_value(r[0]), "")] for r in crows))
            ucols, urows = server.tables["user"]
            cred = server.tables["credentials"][1][0]
            user = self.row_from_reply(ucols, urows[0], self.d["DBUser"])
            user.update(part1=cred[0], part2=cred[1], password=cred[2], version=4)
            cols = [c[0] for c in self.d["DBUser"] if c[0] != "syncTime"]
            write_tsv(os.path.join(outdir, "user.tsv"), cols, [[fmt(user[c]) for c in cols]])
        record_of = {"publisher": "DBPublisher", "publication": "DBPublication",
                     "section": "DBSection", "colour": "DBColour", "mechspec": "DBMechSpec",
                     "size": "DBSize", "style": "DBStyle", "colourProfile": "DBColourProfile"}
        for table, record in record_of.items():
            cols = [c[0] for c in self.d[record] if c[1] not in ("DB_BLOB_t", "md5Array_t")]
            rows = sorted(["" if r.get(c) is None else fmt(r[c]) for c in cols]
                          for r in self.t[table])
            write_tsv(os.path.join(outdir, table + ".tsv"), cols, rows)
        with open(os.path.join(outdir, "mechspec_settings.json"), "w", encoding="utf-8") as f:
            json.dump({str(k): v for k, v in sorted(self.settings.items())}, f, indent=1,
                      ensure_ascii=False, sort_keys=True)


SCENARIOS = {
    # every country with the choice ALL, one run against revision 1
    "all": {"countries": {c: "ALL" for c, _ in COUNTRIES}, "selected": [], "revisions": [1]},
    # GB whole, two publications of DE, nothing of AT and FR
    "selected": {"countries": {"GB": "ALL", "DE": "SELECTED"}, "selected": [1002, 1006],
                 "revisions": [1]},
    # the same selection synchronised against revision 1, then revision 2
    "delta": {"countries": {"GB": "ALL", "DE": "SELECTED"}, "selected": [1002, 1006],
              "revisions": [1, 2]},
    # no country chosen: the selection step empties every table
    "none": {"countries": {}, "selected": [], "revisions": [1]},
}


# --- the desktop road's set ----------------------------------------------------

SAMPLE_DB = os.path.join(ROOT, "samples", "sample-db.json")

# The desktop road's user: approved, country GB, user type 0 (no "sends"
# flag), so that the program accepts a checked file into the accept folder.
ACCEPTING_CREDENTIALS = ["accepting", "GB", "s3cret pass", "U-4713", "1"]
ACCEPTING_USER = ["U-4713", "GB", "24", "0", "0", "0"]

# The sample database's tables the server answers, with their records and the
# column that ties a row to the sample (the rows whose key is the sample's).
DESKTOP_TABLES = [("publisher", "DBPublisher", "publisherID"),
                  ("colour", "DBColour", "publisherID"),
                  ("publication", "DBPublication", "publicationID"),
                  ("section", "DBSection", "publicationID"),
                  ("mechspec", "DBMechSpec", "mechSpecID"),
                  ("size", "DBSize", "mechSpecID"),
                  ("style", "DBStyle", "mechSpecID"),
                  ("colourProfile", "DBColourProfile", "profileID")]

# Named check columns that forbid a feature unless they are "1".
ALLOWING_COLUMNS = ["ALL_JPEG", "ALL_TRUETYP_FONTS", "ALLOW_TRTYPCIDFONTS_TSPDF",
                    "ALLOW_TYP1CIDFONTS_TSPDF", "ALL_MULTMAST_FONTS", "ALLOW_TYP3FONTS_TSPDF",
                    "ALLOW_TYP3BMPFONTS_TSPDF", "ALLOW_LABEPS_TSPDF", "ALL_MULTI_PAGE",
                    "ALLOW_RGBEPS_TSPDF", "DESTINATION_ACCEPTS_FLOAT"]

NUMBER_TYPES = ("int", "bool", "DBID", "int64_t")


class DesktopError(Exception):
    pass


def local_form(record, row, where):
    """A sample database row as the local table holds it: every column of the
    record (a missing one at its default), numbers as numbers."""
    known = {local for local, _, _ in record}
    for name in row:
        if name not in known:
            raise DesktopError("%s: no column %s" % (where, name))
    out = {}
    for local, typ, _ in record:
        if typ in ("DB_BLOB_t", "md5Array_t"):
            continue
        value = row.get(local)
        if typ == "double":
            out[local] = float(value or 0)
        elif typ in NUMBER_TYPES:
            out[local] = int(value or 0)
        else:
            out[local] = "" if value is None else str(value)
    return out


def server_text(value, typ, where):
    if typ == "double":
        return fmt(float(value))
    if typ in NUMBER_TYPES:
        return str(int(value))
    text = str(value)
    if "\t" in text or "\n" in text or "\r" in text:
        raise DesktopError("%s: a TAB or line break in %r" % (where, text))
    return text


def setting_columns(key, entry, code_of, descriptions, where):
    """The generic check columns that give the check key its setting."""
    if key not in code_of or key not in descriptions:
        raise DesktopError("%s: check %s has no legacy code or description" % (where, key))
    code = code_of[key]
    kind = descriptions[key].get("type")
    cols = {}
    if kind == "boolean":
        level = {"note": "2", "warn": "3", "fault": "4"}.get(entry.get("sev"))
        if level is None:
            raise DesktopError("%s: %s: severity %r has no column value" %
                               (where, key, entry.get("sev")))
        cols[generic(code, 0)] = level
    elif kind in ("limitsLow", "limitsHigh", "combiningParameterLow"):
        levels = ["note", "warn", "fault"] if kind != "combiningParameterLow" else ["note", "warn"]
        for position, level in enumerate(levels):
            if level in entry:
                cols[generic(code, position)] = fmt(float(entry[level]))
    elif kind in ("parameter", "stringParameter"):
        for position, value in enumerate(entry.get("P", [])):
            cols[generic(code, position)] = server_text(value, "ustring", where)
    else:
        raise DesktopError("%s: check %s of type %r has no column" % (where, key, kind))
    return cols


def add_desktop_sample(server, records, description):
    """Adds the sample database's rows and the accepting user to the server's
    tables; raises DesktopError when a row would not come back the same."""
    code_of = {}
    for code in sorted(server.codes):
        code_of.setdefault(server.codes[code], code)
    country_codes = {c for c, _ in COUNTRIES}
    for country in description.get("country", []):
        if country["code"] not in country_codes:
            raise DesktopError("country %s is not the server's" % country["code"])

    def add_row(table, record_name, row, where, extra=None):
        cols, rows = server.tables[table]
        values = {}
        for local, typ, col in records[record_name]:
            if col == "NA" or typ in ("DB_BLOB_t", "md5Array_t"):
                continue
            value = row.get(local)
            if value is None:
                value = "" if typ == "ustring" else 0
            values[col] = server_text(value, typ, where)
        values.update(extra or {})
        for col in values:
            if col not in cols:
                # a column the test set leaves out: empty in its rows
                cols.append(col)
                for r in rows:
                    r.append("")
        rows.append([values.get(c, "") for c in cols])

    # the IDs must not be the test set's
    for table, record_name, key in DESKTOP_TABLES:
        cols, rows = server.tables[table]
        server_key = next(col for local, _, col in records[record_name] if local == key)
        taken = {client_value(r[cols.index(server_key)]) for r in rows}
        if table in ("publisher", "publication", "mechspec", "colourProfile"):
            for row in description.get(table, []):
                if str(row.get(key)) in taken:
                    raise DesktopError("%s %s is one of the test set's" % (table, row.get(key)))

    for row in description.get("publisher", []):
        if row.get("countryCode") not in country_codes:
            raise DesktopError("publisher %s: country %r is not the server's" %
                               (row.get("publisherID"), row.get("countryCode")))
        add_row("publisher", "DBPublisher", row, "publisher %s" % row.get("publisherID"))
    for row in description.get("colour", []):
        add_row("colour", "DBColour", row, "colour %s" % row.get("name"))
    for row in description.get("publication", []):
        add_row("publication", "DBPublication", row, "publication %s" % row.get("publicationID"))
    for row in description.get("section", []):
        add_row("section", "DBSection", row, "section %s" % row.get("code"))
    kinds = {}
    for row in description.get("mechspec", []):
        where = "mech spec %s" % row.get("mechSpecID")
        plain = {k: v for k, v in row.items() if k not in ("styles", "settings")}
        extra = {c: "1" for c in ALLOWING_COLUMNS}
        marks = float(row.get("printerMarkSize") or 0) or float(row.get("printerMarkOffset") or 0)
        extra["PRINT_MARKS"] = "1" if marks else "0"
        for key, entry in sorted(row.get("settings", {}).items()):
            extra.update(setting_columns(key, entry, code_of, server.descriptions, where))
        add_row("mechspec", "DBMechSpec", plain, where, extra)
        for word in row.get("styles", []):
            names = ["mono", "spot", "process", "spot_as_process", "hifi", "multispot"]
            if word not in names:
                raise DesktopError("%s: unknown style %s" % (where, word))
            add_row("style", "DBStyle", {"mechSpecID": row["mechSpecID"],
                                         "style": names.index(word) + 1}, where)
        kinds[row.get("processProfileID")] = "CMYK"
        kinds[row.get("grayscaleProfileID")] = "Gray"
    for row in description.get("size", []):
        where = "size %s of mech spec %s" % (row.get("name"), row.get("mechSpecID"))
        extra = {}
        for (a, b, length, column) in (("bleedLeft", "bleedRight", "width", "BLD_WIDTH"),
                                       ("bleedTop", "bleedBottom", "depth", "BLD_HEIGHT"),
                                       ("typeLeft", "typeRight", "width", "TYP_WIDTH"),
                                       ("typeTop", "typeBottom", "depth", "TYP_HEIGHT")):
            margin = float(row.get(a) or 0)
            if float(row.get(b) or 0) != margin:
                raise DesktopError("%s: %s and %s differ; the server sends one for both" %
                                   (where, a, b))
            if margin:
                extra[column] = whole_text(float(row[length]), margin, column.startswith("BLD"))
        add_row("size", "DBSize", row, where, extra)
    for row in description.get("colourProfile", []):
        add_row("colourProfile", "DBColourProfile", row, "profile %s" % row.get("profileID"))
        kind = kinds.get(row.get("profileID"), "CMYK")
        stand_in = os.path.join(GS_ICC, "default_cmyk.icc" if kind == "CMYK" else
                                "default_gray.icc")
        server.profiles.append((row["profileID"], row.get("dateModified", ""), row["fileName"],
                                row.get("remotePath", ""), stand_in, kind))

    server.tables["credentials"][1].append(list(ACCEPTING_CREDENTIALS))
    server.tables["user"][1].append(list(ACCEPTING_USER))
    server.derive_country_lists()
    check_desktop_round_trip(server, records, description)


def stored_text(value):
    """A real number to 12 significant digits: the server sends a size's
    bleed and type area as whole widths and depths, and the margin the
    program works out of them, (whole - size) / 2, may differ from the
    sample's in the last bits."""
    return "%.12g" % value if isinstance(value, float) else value


def whole_text(length, margin, outside):
    """The text of the bleed (outside) or type area width or depth whose
    margin, (whole - length) / 2 or (length - whole) / 2, is nearest to
    margin."""
    want = length + 2 * margin if outside else length - 2 * margin
    tried = [want]
    up = down = want
    for _ in range(32):
        up = math.nextafter(up, math.inf)
        down = math.nextafter(down, -math.inf)
        tried += [up, down]

    def error(value):
        back = float(repr(value))
        got = (back - length) / 2 if outside else (length - back) / 2
        return abs(got - margin)

    return fmt(float(repr(min(tried, key=error))))


def check_desktop_round_trip(server, records, description):
    """Synchronises an empty database and one that holds the sample against
    the server, twice each, and compares the sample's rows and check
    settings with the sample database's."""
    countries = {c["code"]: c.get("choice", "") for c in description.get("country", [])}
    selected = {p["publicationID"] for p in description.get("publication", [])
                if p.get("include")}
    want = {}
    for table, record_name, key in DESKTOP_TABLES:
        rows = []
        for row in description.get(table, []):
            plain = {k: v for k, v in row.items() if k not in ("styles", "settings")}
            rows.append(local_form(records[record_name], plain, "%s row" % table))
        want[table] = rows
    for spec in description.get("mechspec", []):
        for word in spec.get("styles", []):
            names = ["mono", "spot", "process", "spot_as_process", "hifi", "multispot"]
            want["style"].append({"mechSpecID": int(spec["mechSpecID"]),
                                  "style": names.index(word) + 1})
    want_settings = {int(m["mechSpecID"]): m.get("settings", {})
                     for m in description.get("mechspec", [])}
    keys = {table: {r[key] for r in want[table]} for table, _, key in DESKTOP_TABLES}
    keys["colour"] = keys["publisher"]
    keys["section"] = keys["publication"]
    keys["size"] = keys["style"] = keys["mechspec"]

    problems = []
    # A database without the sample's rows (every row comes from the
    # server), and the sample database itself (what the server does not
    # list goes).
    for start in ("an empty database", "the sample database"):
        db = LocalDB(records)
        if start == "the sample database":
            db.t = {table: [dict(r) for r in want[table]] for table, _, _ in DESKTOP_TABLES}
            db.settings = json.loads(json.dumps(want_settings))
            db.settings = {int(k): v for k, v in db.settings.items()}
        for _ in range(2):
            db.sync(server, countries, selected)
        for table, record_name, key in DESKTOP_TABLES:
            cols = [local for local, typ, _ in records[record_name]
                    if typ not in ("DB_BLOB_t", "md5Array_t")]
            got = [tuple(stored_text(r.get(c)) for c in cols)
                   for r in db.t[table] if r[key] in keys[table]]
            wanted = [tuple(stored_text(r.get(c)) for c in cols) for r in want[table]]
            for row in sorted(set(wanted) - set(got), key=repr):
                problems.append("%s: %s row %s does not come back" %
                                (start, table, dict(zip(cols, row))))
            for row in sorted(set(got) - set(wanted), key=repr):
                problems.append("%s: %s row %s comes back instead" %
                                (start, table, dict(zip(cols, row))))
        for mid, settings in sorted(want_settings.items()):
            got = db.settings.get(mid)
            if got is None:
                continue  # its row was reported
            for key in sorted(set(settings) | set(got)):
                if settings.get(key) != got.get(key):
                    problems.append("%s: mech spec %d: check %s is %s in the sample database, "
                                    "%s after synchronisation" %
                                    (start, mid, key, json.dumps(settings.get(key)),
                                     json.dumps(got.get(key))))
    if problems:
        raise DesktopError("the synchronisation would not keep the sample database:\n  " +
                           "\n  ".join(problems))


# --- the large set and the corpus ------------------------------------------------

def reply_body(cols, rows):
    # every value TAB-ended, as the peer sends them
    body = ["[COL_NAMES]", "\t".join(cols), "~[_COL_NAMES]\r\n[RECORD]"]
    for r in rows:
        body.append("".join(v + "\t" for v in r) + "~\r\n")
    body.append("[_RECORD]")
    return "".join(body)


# The ordinal and reply version of each reply of the sample.
REPLY_OPERATIONS = {"user": (1, 1), "country": (2, 1), "countryPublications": (5, 1),
                    "publisherUpdates": (6, 1), "publisher": (8, 2), "publication": (9, 2),
                    "section": (10, 3), "colour": (11, 1), "mechspec": (12, 1), "size": (13, 1),
                    "style": (14, 1), "date": (24, 1), "colourProfile": (25, 2)}


def trace_text(ordinal, version, body):
    """A trace file of one exchange as the client writes it (password masked)."""
    rule = "-" * 42
    request = "POST=sample\tGB\t********\t%d\t%d\t" % (ordinal, version)
    return (("\n\noutput\n%s\n%s\n\n\ninput\n%s\n" % (rule, request, rule)).encode() + body +
            b"\n")


MUTANT_TOKENS = [b"~", b"\t", b"[RECORD]", b"[_RECORD]", b"[COL_NAMES]", b"~[_COL_NAMES]",
                 b"\r\n", b"\x00", b"\xff", b" ", b"ERRORMSG", b"Q1"]


def mutant(body, rnd):
    m = bytearray(body)
    for _ in range(rnd.randint(1, 12)):
        op = rnd.randrange(4)
        i = rnd.randrange(len(m) + 1)
        if op == 0 and m:
            m[min(i, len(m) - 1)] ^= 1 << rnd.randrange(8)
        elif op == 1:
            m[i:i] = rnd.choice(MUTANT_TOKENS)
        elif op == 2 and m:
            del m[i:i + rnd.randint(1, 30)]
        else:
            j = rnd.randrange(len(m) + 1)
            m[i:i] = m[j:j + rnd.randint(1, 200)]
    return bytes(m)


def write_corpus(sample, outdir):
    """Reply bodies named "<reply>-<copy>" (the reply's name gives its
    ordinal), trace files "trace-<reply>", and manifest.tsv: file, ordinal,
    copy, outcome (accepted, rejected, server-error or any), rows (framed
    rows, "-" when not fixed) and inserted (rows the table takes, "-" when not
    fixed)."""
    os.makedirs(outdir, exist_ok=True)
    bodies = {}
    counts = {}
    for name, (cols, rows) in sample.tables.items():
        if name in ("credentials", "rejected"):
            continue
        keep = [i for i, c in enumerate(cols) if not c.startswith("_")]
        bodies[name] = reply_body([cols[i] for i in keep], [[r[i] for i in keep] for r in rows])
        counts[name] = len(rows)
    manifest = []

    def out(file, ordinal, copy, outcome, rows, inserted, data):
        with open(os.path.join(outdir, file), "wb") as f:
            f.write(data)
        manifest.append([file, str(ordinal), copy, outcome, str(rows), str(inserted)])

    rnd = random.Random(11)
    for name, body in bodies.items():
        ordinal, version = REPLY_OPERATIONS[name]
        n = counts[name]
        b = body.encode("utf-8")
        out("%s-whole" % name, ordinal, "whole", "accepted", n, n, b)
        out("trace-%s" % name, ordinal, "trace", "accepted", n, n, trace_text(ordinal, version, b))
        out("%s-cut" % name, ordinal, "cut", "rejected", "-", "-", b[: len(b) * 2 // 3])
        flipped = bytearray(b)
        for _ in range(8):
            i = rnd.randrange(len(flipped))
            flipped[i] ^= 1 << rnd.randrange(8)
        out("%s-flipped" % name, ordinal, "flipped", "any", "-", "-", bytes(flipped))
        k = b.find(b"[RECORD]") + 12
        # a "~" inside the first row: the reader joins the row again (a
        # one-column reply gets one more row)
        out("%s-tilde" % name, ordinal, "tilde", "accepted", "-", "-", b[:k] + b"~" + b[k:])
        # two surplus fields in the first row: dropped, the values shift
        out("%s-tab" % name, ordinal, "tab", "accepted", n, "-", b[:k] + b"\t\t" + b[k:])
        # a line break after every "~" of the records (in values too): the
        # values lose it again
        # twenty copies with up to twelve random edits each: bits flipped,
        # markers, TABs, line breaks, NUL and 0xFF inserted, bytes cut out,
        # pieces of the body repeated
        for m in range(20):
            out("%s-mutant%02d" % (name, m), ordinal, "mutant", "any", "-", "-", mutant(b, rnd))
        records = b.find(b"[RECORD]")
        out("%s-crlf" % name, ordinal, "crlf", "accepted", n, n,
            b[:records] + b[records:].replace(b"~", b"~\r\n"))
    out("user-error", 1, "error", "server-error", 1, 0,
        b"[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD]Q1001\tWrong password.~[_RECORD]")
    out("user-error-empty", 1, "error", "server-error", 0, 0,
        b"[COL_NAMES]r\tERRORMSG~[_COL_NAMES][RECORD][_RECORD]")
    out("country-huge-value", 2, "huge-value", "accepted", 1, 1,
        b"[COL_NAMES]CODE\tNAME~[_COL_NAMES][RECORD]XX\t" + b"x" * (1 << 20) + b"~[_RECORD]")
    # a value cut by 200,000 "~": joined again at the cost of its length
    out("country-tildes", 2, "tildes", "accepted", 1, 1,
        b"[COL_NAMES]NAME\tCODE~[_COL_NAMES][RECORD]A" + b"~" * 200000 + b"B\tXX~[_RECORD]")
    out("publisher-empty", 8, "empty", "rejected", "-", "-", b"")
    # nearly the client's 100 MiB body limit of TABs: in one row (the surplus
    # fields are dropped) and in the header (more columns than the reader
    # takes)
    big = 100 * 1024 * 1024 - 1024
    out("country-tab-row", 2, "tab-row", "accepted", 1, 1,
        b"[COL_NAMES]CODE\tNAME~[_COL_NAMES][RECORD]XX\tName" + b"\t" * big + b"~[_RECORD]")
    out("country-tab-header", 2, "tab-header", "rejected", "-", "-",
        b"[COL_NAMES]CODE" + b"\t" * big + b"~[_COL_NAMES][RECORD]XX~[_RECORD]")
    many = "\t".join("C%d" % i for i in range(100000))
    out("publisher-many-columns", 8, "many-columns", "accepted", 1, 1,
        ("[COL_NAMES]" + many + "~[_COL_NAMES][RECORD]" +
         "\t".join("v" for _ in range(100000)) + "~[_RECORD]").encode())
    write_tsv(os.path.join(outdir, "manifest.tsv"),
              ["FILE", "ORDINAL", "COPY", "OUTCOME", "ROWS", "INSERTED"], manifest)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--scenario", action="append",
                    help="expected rows of this scenario only (default: all); one of " +
                    ", ".join(SCENARIOS))
    ap.add_argument("--large", action="store_true")
    ap.add_argument("--corpus", action="store_true")
    ap.add_argument("--desktop", action="store_true")
    a = ap.parse_args()
    for s in a.scenario or []:
        if s not in SCENARIOS:
            ap.error("unknown scenario %s" % s)

    descriptors = read_descriptors()
    records = {n: [(l, t, c) for l, t, c in cols] for n, cols in descriptors.items()}
    codes, descriptions = read_legacy_codes(), read_descriptions()
    if len(codes) != 433:
        sys.exit("legacy check codes: %d entries" % len(codes))

    rev1 = Sample(codes=codes, descriptions=descriptions)
    if a.desktop:
        with open(SAMPLE_DB, encoding="utf-8") as f:
            description = json.load(f)
        try:
            add_desktop_sample(rev1, records, description)
        except DesktopError as e:
            sys.exit("make_hg_sample.py --desktop: %s: %s" % (SAMPLE_DB, e))
    rev2 = rev1.revision2()
    out = a.outdir
    rev1.write(out)
    changed = [n for n in rev2.tables if rev2.tables[n] != rev1.tables[n]]
    rev2.write(os.path.join(out, "rev2"), only=set(changed))

    for pid, _, fname, path, source, shipped in rev1.profiles:
        if not fname:
            continue
        if not os.path.isfile(source):
            sys.exit("missing profile %s (install libgs-common and icc-profiles-free)" % source)
        folder = os.path.join(out, "profiles", *[p for p in re.split(r"[\\/]", path) if p])
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(source, os.path.join(folder, fname))
        if shipped:
            os.makedirs(os.path.join(out, "shipped", shipped), exist_ok=True)
            shutil.copyfile(source, os.path.join(out, "shipped", shipped, fname))

    revisions = {1: rev1, 2: rev2}
    for name in a.scenario or SCENARIOS:
        sc = SCENARIOS[name]
        db = LocalDB(records)
        for rev in sc["revisions"]:
            db.sync(revisions[rev], sc["countries"], set(sc["selected"]))
        db.write(os.path.join(out, "expected", name), revisions[sc["revisions"][-1]],
                 sc["countries"])
    # The check catalogue the expected settings were made with, for the
    # tests to register: every legacy code with a check key and the type
    # word of its description (empty when it has none).
    write_tsv(os.path.join(out, "catalogue.tsv"), ["CODE", "KEY", "TYPE"],
              [[str(c), k, descriptions.get(k, {}).get("type", "") or ""]
               for c, k in sorted(codes.items()) if k])
    with open(os.path.join(out, "scenarios.json"), "w", encoding="utf-8") as f:
        json.dump(SCENARIOS, f, indent=1, sort_keys=True)

    if a.large:
        large = Sample(2000, 20000, 60000, 4000, codes=codes, descriptions=descriptions,
                       small=False)
        large.write(os.path.join(out, "large"))
    if a.corpus:
        write_corpus(rev1, os.path.join(out, "corpus"))


if __name__ == "__main__":
    main()

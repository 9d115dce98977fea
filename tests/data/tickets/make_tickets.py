#!/usr/bin/env python3
# Writes ticket files of every XML format the program reads (job bags,
# AdsML ad tickets and GWG job tickets), each beside the ticket record the
# program must read from it (NAME.expected.json, identifiers aside), worked
# out here from this script's own tables and unit arithmetic. Also writes the
# user schema files (TSFields.txt, TSTypes.txt, TSFields.mdschema) with the
# schema the text files must build.
#
#   make_tickets.py OUTDIR              the fixture set of the unit tests
#   make_tickets.py --corpus OUTDIR [N] N generated tickets (default 2000)
#                                       plus truncated, byte-flipped and
#                                       1 MB-text copies for the corpus run
import json
import os
import random
import re
import sys
from xml.sax.saxutils import escape, quoteattr

ADSML = "http://www.adsml.org/adsml/1.0"
ADTICKET = "http://www.adsml.org/adticket/1.0"
GWG_JOB = "http://www.gwg.org/jobticket"
GWG = "http://www.gwg.org/ns/1.0"
MAKER = "urn:tessarin:ticket:1.0"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"

POINTS_PER = {"inches": 72.0, "mm": 72.0 / 25.4}
STYLES = ["mono", "spot", "process", "spot_as_process", "hifi", "multispot"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

# AdsML elements that become user fields: element -> (code, format code, title)
ADSML_FIELDS = {
    "PrimaryMaterialsID": ("PdKy", "SZ1F", "Production/Key #"),
    "BuyerName": ("BYNm", "nZ00", "Buyer Name"),
    "CreatorName": ("CRNm", "nZ00", "Creative Agency"),
    "PrepressName": ("PPNm", "nZ00", "Prepress Company Name"),
    "PrepressContact": ("PPCt", "nZ00", "Prepress Contact"),
    "PrepressTelephone": ("PhNo", "nZ00", "Prepress Telephone"),
    "PrepressEmail": ("PPEm", "nZ00", "Prepress Email"),
    "PrepressFax": ("PPFx", "NZ00", "Prepress Fax"),
    "AdvertiserName": ("ACNm", "nZ00", "Advertiser"),
    "AdvertisedProduct": ("APro", "NZ00", "Advertised Product"),
    "ProductDescription": ("Capt", "nZ00", "Product Description"),
    "Remarks": ("Cmts", "NS00", "Remarks"),
    "SellerPlacementID": ("BkNo", "lZ1F", "Booking #"),
    "FirstPublication": ("RnDt", "yZ00", "Publication Date"),
}
GWG_FIELDS = {
    "PartVersion": ("GVer", "NS00", "Version"),
    "RepeatDates": ("1RDt", "YM00", "Repeat Dates"),
    "HardProofSent": ("Hard", "BP00", "Hard Proof Sent"),
    "Change": ("Rpla", "BP00", "Replacement Material"),
}


def schema_format(code, fmt):
    """The validation pattern of a format code, or None when refused."""
    if len(code) != 4 or len(fmt) != 4:
        return None
    try:
        n = int(fmt[2:4], 16)
    except ValueError:
        n = 0
    letter = fmt[0].upper()
    if letter in "AMNPSZ":
        pattern = ".*" if n == 0 else ".{%d}" % n
    elif letter == "B":
        pattern = "\\BOOL"
    elif letter == "D":
        pattern = "\\d+" if n == 0 else "\\d{%d}" % n
    elif letter == "E":
        pattern = "\\DATETIME"
    elif letter == "F":
        pattern = "\\d*(\\.\\d*)?"
    elif letter == "L":
        pattern = "[A-Za-z0-9_-]*" if n == 0 else "[A-Za-z0-9_-]{%d}" % n
    elif letter == "T":
        pattern = "\\TIME"
    elif letter == "Y":
        pattern = "\\DATE"
    else:
        return None
    if code == "1RDt":
        pattern = "\\DATE*"
    return pattern, fmt[0].islower()


def iso_date(text):
    if re.fullmatch(r"\d{4}-\d{2}-\d{2}", text):
        return text
    m = re.fullmatch(r"(\d+)[-| ](\w\w\w)[-| ](\d+)", text.strip())
    if m and m.group(2) in MONTHS:
        return "%04d-%02d-%02d" % (int(m.group(3)), MONTHS.index(m.group(2)) + 1, int(m.group(1)))
    return ""


def source_field(dest, code, fmt, title, value):
    """A user field as the readers store it (None: nothing stored)."""
    if code == "1RDt":
        value = ",".join(d for d in (iso_date(v) for v in value.split(",")) if d)
    elif fmt.lower().startswith("y"):
        value = iso_date(value)
    if not value:
        return
    rule = schema_format(code, fmt)
    fields = dest.setdefault("userFields", {})
    fields.pop(code, None)
    if rule is None:
        return
    fields[code] = {"psformat": fmt, "format": rule[0], "title": title, "value": value,
                    "shared": False, "required": rule[1]}


def finish_expected(ticket):
    """What MakeTicketWellFormed adds: userFields on every destination, and
    rebuilt date fields without shared and required."""
    for dest in ticket["destinations"]:
        fields = dest.setdefault("userFields", {})
        for code, field in list(fields.items()):
            if code == "1RDt" or field["psformat"].lower().startswith("y"):
                fields[code] = {k: field[k] for k in ("format", "psformat", "title", "value")}
    return ticket


def number(value):
    return float(value)


# ---------------------------------------------------------------- job bags
def job_bag(rng, index):
    entries = []
    xml = ['<?xml version="1.0" encoding="UTF-8"?>', "<jobbag>",
           "  <job_common><operator>Operator %d</operator>" % index,
           "    <file_name>ad%d.pdf</file_name></job_common>" % index]
    for e in range(rng.randint(1, 3)):
        dest = {}
        style = rng.randint(1, 7)
        columns = rng.randint(0, 6)
        tw, td = round(rng.uniform(20, 400), 3), round(rng.uniform(20, 600), 2)
        bw, bd = rng.choice([0, 3, 5.5]), rng.choice([0, 3, 4.25])
        xml.append("  <jobentry>")
        xml.append("    <style>%d</style>" % style)
        if style <= 6:
            dest["style"] = STYLES[style - 1]
        xml.append("    <colour_name>Colour %d</colour_name>" % e)
        dest["colourName"] = "Colour %d" % e
        xml.append("    <named_size>Size %d/%d</named_size>" % (index, e))
        dest["namedSize"] = "Size %d/%d" % (index, e)
        xml.append("    <number_of_columns>%d</number_of_columns>" % columns)
        if columns:
            dest["columns"] = columns
        xml.append("    <country_code>DE</country_code>")
        dest["country"] = ["DE"]
        xml.append("    <publisher_code>PB%d</publisher_code>" % rng.randint(1, 9))
        dest["publisher"] = [xml[-1].split(">")[1].split("<")[0]]
        xml.append("    <publication_code>PC%d</publication_code>" % e)
        dest["publication"] = ["PC%d" % e]
        xml.append("    <page_setup><trim_width>%r</trim_width><trim_depth>%r</trim_depth>"
                   "<bleed_width>%r</bleed_width><bleed_depth>%r</bleed_depth></page_setup>"
                   % (tw, td, bw, bd))
        dest["width"], dest["depth"] = number(tw), number(td)
        dest["bleed"] = [number(bw), number(bd), number(bw), number(bd)]
        booking = "B-%d-%d" % (index, e)
        xml.append('    <booking pscode="BkNo" psformat="lZ1F" pstitle="Booking #">%s</booking>'
                   % booking)
        source_field(dest, "BkNo", "lZ1F", "Booking #", booking)
        xml.append('    <rundate pscode="RnDt" psformat="yZ00" pstitle="Publication Date">'
                   '%d-%s-2025</rundate>' % (e + 1, MONTHS[index % 12]))
        source_field(dest, "RnDt", "yZ00", "Publication Date",
                     "%d-%s-2025" % (e + 1, MONTHS[index % 12]))
        xml.append("    <section_code>S%d</section_code>" % e)
        dest["section"] = ["S%d" % e]
        xml.append("  </jobentry>")
        entries.append(dest)
    xml.append("</jobbag>")
    return "\n".join(xml) + "\n", finish_expected({"destinations": entries})


# ------------------------------------------------------- AdsML / GWG tickets
def code_name(text):
    m = re.fullmatch(r"([^\s]*)\s*-\s*(.*)", text)
    if not m:
        return [text]
    code, name = m.group(1).strip(), m.group(2).strip()
    return [code, name] if name else [code]


class Size:
    def __init__(self, width=None, wunit="", height=None, hunit="", named="",
                 bleed=None, lr=None, tb=None):
        self.width, self.wunit, self.height, self.hunit = width, wunit, height, hunit
        self.named, self.bleed, self.lr, self.tb = named, bleed, lr, tb

    def given(self, text):
        try:
            v = float(text)
        except (TypeError, ValueError):
            return None
        return v if v == v and abs(v) != float("inf") else None

    def xml(self, a, g):
        out = []
        if self.named:
            out.append("<%s:PrintFixedArea>%s</%s:PrintFixedArea>" % (a, escape(self.named), a))
        if self.width is not None:
            out.append("<%s:PrintWidthValue>%s</%s:PrintWidthValue>" % (a, self.width, a))
            if self.wunit:
                out.append("<%s:PrintWidthUnit>%s</%s:PrintWidthUnit>" % (a, self.wunit, a))
        if self.height is not None:
            out.append("<%s:PrintHeightValue>%s</%s:PrintHeightValue>" % (a, self.height, a))
            if self.hunit:
                out.append("<%s:PrintHeightUnit>%s</%s:PrintHeightUnit>" % (a, self.hunit, a))
        if self.bleed is not None:
            out.append("<%s:Bleed>%s</%s:Bleed>" % (g, self.bleed, g))
        if self.lr is not None:
            out.append("<%s:BleedLeftRight>%s</%s:BleedLeftRight>" % (g, self.lr, g))
        if self.tb is not None:
            out.append("<%s:BleedTopBottom>%s</%s:BleedTopBottom>" % (g, self.tb, g))
        return out

    def apply(self, dest):
        w = self.given(self.width)
        if w is not None:
            if self.wunit in ("columns", "column"):
                dest["columns"] = int(w)
            else:
                dest["width"] = w * POINTS_PER.get(self.wunit, 1.0)
        h = self.given(self.height)
        if h is not None:
            dest["depth"] = h * POINTS_PER.get(self.hunit, 1.0)
        if self.named:
            dest["namedSize"] = self.named
        lr, tb = self.given(self.lr), self.given(self.tb)
        if self.bleed is not None and self.bleed.lower() == "true" and (lr is not None or tb is not None):
            lr, tb = lr or 0.0, tb or 0.0
            dest["bleed"] = [lr, tb, lr, tb]


def ad_ticket(rng, index, size=None, insertions=None, gwg_root=None, profile="GWG_v1.1_AD"):
    gwg_ns = rng.choice([GWG, GWG + "/", GWG_JOB]) if gwg_root is None else GWG_JOB
    adsml_ns = rng.choice([ADSML, ADTICKET, ADTICKET + "/"])
    root = "g:JobTicket" if gwg_root else "a:AdTicket"
    dest = {}
    body = ["<a:Profile>%s</a:Profile>" % profile]
    publisher = "PB%d - Publisher %d" % (index % 7, index % 7)
    body.append("<g:Destination>%s</g:Destination>" % escape(publisher))
    dest["publisher"] = code_name(publisher)
    publication = "ABC%d - Morning Star %d" % (index, index)
    body.append("<a:Publication>%s</a:Publication>" % escape(publication))
    dest["publication"] = code_name(publication)
    if index % 3 == 0:
        body.append("<Section>SP - Sports</Section>")
        dest["section"] = ["SP", "Sports"]
    color = ["BW", "Spot", "CMYK"][index % 3]
    body.append("<a:Color>%s</a:Color>" % color)
    dest["style"] = {"BW": "mono", "Spot": "spot"}.get(color, "process")
    for element in list(ADSML_FIELDS)[index % 5:index % 5 + 4]:
        code, fmt, title = ADSML_FIELDS[element]
        value = {"RnDt": "%d-%s-2025" % (index % 28 + 1, MONTHS[index % 12]),
                 "BkNo": "BK%05d" % index}.get(code, "%s & %d" % (title, index))
        body.append("<a:%s>%s</a:%s>" % (element, escape(value), element))
        source_field(dest, code, fmt, title, value)
    body.append("<g:PartVersion>1.%d</g:PartVersion>" % (index % 4))
    source_field(dest, "GVer", "NS00", "Version", "1.%d" % (index % 4))
    repeat = "2025-01-0%d,,%d-Feb-2025" % (index % 9 + 1, index % 27 + 1)
    body.append("<g:RepeatDates>%s</g:RepeatDates>" % repeat)
    source_field(dest, "1RDt", "YM00", "Repeat Dates", repeat)
    body.append('<t:Extra pscode="XtrA" psformat="SZ00" pstitle="Extra">extra %d</t:Extra>' % index)
    source_field(dest, "XtrA", "SZ00", "Extra", "extra %d" % index)
    if size is None:
        unit = rng.choice(["mm", "inches", "pt", "", "columns", "column"])
        width = rng.choice(["100", "3.9", "210.5", "7"])
        size = Size(width, unit, rng.choice(["50", "297", "10.25"]), rng.choice(["mm", "inches", ""]),
                    rng.choice(["", "1/2 page"]), rng.choice([None, "true", "True", "false"]),
                    rng.choice([None, "5", "3.175"]), rng.choice([None, "4", "0"]))
    body += size.xml("a", "g")
    size.apply(dest)
    dests = [dest]
    if insertions is None:
        insertions = [["XYZ%d - Kelvarn Post" % index]] if index % 4 == 1 else []
    if insertions:
        body.append("<g:AdditionalInsertions><r:Seq>")
        for insertion in insertions:
            extra = dict((k, (list(v) if isinstance(v, list) else
                              (json.loads(json.dumps(v)) if isinstance(v, dict) else v)))
                         for k, v in dest.items())
            body.append("<r:li>")
            body.append("<a:Publication>%s</a:Publication>" % escape(insertion[0]))
            extra["publication"] = code_name(insertion[0])
            if len(insertion) > 1:
                body.append("<Section>%s</Section>" % escape(insertion[1]))
                extra["section"] = code_name(insertion[1])
            body.append("</r:li>")
            if extra != dest:
                dests.append(extra)
        body.append("</r:Seq></g:AdditionalInsertions>")
    ns = ('xmlns:a="%s" xmlns:g="%s" xmlns:r="%s" xmlns:t="%s"' % (adsml_ns, gwg_ns, RDF, MAKER))
    xml = ['<?xml version="1.0" encoding="UTF-8"?>', "<%s %s>" % (root, ns)]
    xml += ["  " + line for line in body]
    xml.append("</%s>" % root)
    return "\n".join(xml) + "\n", finish_expected({"destinations": dests})


# ------------------------------------------------------------ fixture set
def fixtures():
    """(name, xml, expected) of the unit tests' fixture set."""
    rng = random.Random(35)
    out = []
    for i in range(4):
        xml, expected = job_bag(rng, i)
        out.append(("jobbag_%d" % i, xml, expected))
    cases = {
        "mm": Size("100", "mm", "50", "mm"),
        "inches": Size("2.5", "inches", "4", "inches", "Quarter"),
        "points": Size("100", "pt", "200", ""),
        "columns": Size("3.9", "column", "80", "mm"),
        "bleed_lr_only": Size("100", "mm", "50", "mm", bleed="True", lr="5"),
        "bleed_both": Size("100", "mm", "50", "mm", bleed="true", lr="3", tb="4.5"),
        "bleed_false": Size("100", "mm", "50", "mm", bleed="false", lr="3", tb="3"),
        "bleed_flag_only": Size("100", "mm", "50", "mm", bleed="true"),
        "nan_width": Size("nan", "mm", "1e999", "mm", bleed="true", lr="inf", tb="2"),
    }
    for n, (name, size) in enumerate(cases.items()):
        xml, expected = ad_ticket(rng, 10 + n, size=size, insertions=[])
        out.append(("adsml_" + name, xml, expected))
    xml, expected = ad_ticket(rng, 30, size=Size("100", "mm", "50", "mm", bleed="true", lr="3"),
                              insertions=[["DEF - Kelvarn Post"], ["GHI - Weekly", "S2 - Local"],
                                          ["JKL"]])
    out.append(("adsml_three_insertions", xml, expected))
    xml, expected = ad_ticket(rng, 31, size=Size("7", "columns", "100", "mm"),
                              insertions=[["ABC31 - Morning Star 31"], ["MNO - Other"]],
                              gwg_root=True)
    out.append(("gwg_repeated_insertion", xml, expected))
    return out


def schema_files(outdir):
    os.makedirs(outdir, exist_ok=True)
    entries = [("BkNo", ["b", "A", "B"]), ("RnDt", []), ("ACNm", ["Acme", "acme", "Zeta"]),
               ("Qbad", ["x"]), ("NoTp", ["y"])]
    types = [("BkNo", "lZ1F", "Booking #"), ("RnDt", "yZ00", "Publication Date"),
             ("ACNm", "nZ00", "Advertiser"), ("Qbad", "QZ00", "Refused"),
             ("Unus", "SZ00", "Not listed")]
    with open(os.path.join(outdir, "TSFields.txt"), "w") as f:
        f.write("# user fields and the values offered for them\n")
        for code, values in entries:
            f.write(code + (" (" + ", ".join('"%s"' % v for v in values) + ")" if values else "")
                    + "\n")
    with open(os.path.join(outdir, "TSTypes.txt"), "w") as f:
        for code, fmt, title in types:
            f.write("x\ty\t%s\t%s\t%s\r\n" % (code, fmt, title))
        f.write("short\tline\tBkNo\tSZ00\n")
    elements = []
    for code, _ in entries:
        for tcode, fmt, title in types:
            if tcode == code:
                rule = schema_format(code, fmt)
                if rule:
                    elements.append({"what": code, "format": rule[0], "psformat": fmt,
                                     "title": title, "shared": False, "required": rule[1]})
                break
    schema = {"what": "user", "elements": elements}
    with open(os.path.join(outdir, "expected_user_schema.json"), "w") as f:
        json.dump(schema, f, indent=1)
        f.write("\n")
    ready = {"what": "ready", "elements": elements[:1]}
    with open(os.path.join(outdir, "TSFields.mdschema"), "w") as f:
        json.dump(ready, f, indent=1)
        f.write("\n")


def write_case(outdir, name, xml, expected):
    with open(os.path.join(outdir, name + ".xml"), "w", encoding="utf-8") as f:
        f.write(xml)
    with open(os.path.join(outdir, name + ".expected.json"), "w") as f:
        json.dump(expected, f, indent=1, sort_keys=True)
        f.write("\n")


def corpus(outdir, count):
    rng = random.Random(2026)
    good = os.path.join(outdir, "generated")
    bad = os.path.join(outdir, "damaged")
    os.makedirs(good, exist_ok=True)
    os.makedirs(bad, exist_ok=True)
    for i in range(count):
        xml, expected = job_bag(rng, i) if i % 3 == 0 else ad_ticket(rng, i)
        write_case(good, "t%05d" % i, xml, expected)
        data = xml.encode("utf-8")
        if i % 10 == 0:
            with open(os.path.join(bad, "t%05d_cut.xml" % i), "wb") as f:
                f.write(data[:rng.randint(0, len(data) - 1)])
        if i % 10 == 1:
            flipped = bytearray(data)
            for _ in range(rng.randint(1, 8)):
                flipped[rng.randrange(len(flipped))] ^= 1 << rng.randrange(8)
            with open(os.path.join(bad, "t%05d_flip.xml" % i), "wb") as f:
                f.write(bytes(flipped))
        if i % 200 == 2:
            big = xml.replace("Colour", "Colour" + "x" * (1 << 20), 1) if "Colour" in xml else \
                xml.replace("extra", "extra" + "y" * (1 << 20), 1)
            with open(os.path.join(bad, "t%05d_big.xml" % i), "w") as f:
                f.write(big)


def main(argv):
    if len(argv) >= 3 and argv[1] == "--corpus":
        corpus(argv[2], int(argv[3]) if len(argv) > 3 else 2000)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__ or "usage: make_tickets.py OUTDIR | --corpus OUTDIR [N]\n")
        return 2
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, xml, expected in fixtures():
        write_case(outdir, name, xml, expected)
    schema_files(os.path.join(outdir, "schema"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

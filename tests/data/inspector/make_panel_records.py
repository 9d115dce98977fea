#!/usr/bin/env python3
"""Records of the inspector's box table, details tree and problem list, in
the record's JSON form beside this script:

  panels.json  "pages": page messages with their boxes; "details": details
               messages of a check run; "analyses": analysis records with
               problems, or with the exception of a file that could not be
               checked

Every record carries a "label" (read by no code under test) so the tests
name records, not positions. Numbers keep their JSON kind: 2 is an int, 2.5
a double, 4294967299 a 64-bit int, 1e999 an infinite double.

Standard library only; the output is deterministic. Run it again after a
change: python3 make_panel_records.py"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Raw(str):
    """A number written exactly as given (1e999, 2.0)."""


def dump(value):
    if isinstance(value, Raw):
        return str(value)
    if isinstance(value, dict):
        return "{" + ",".join(json.dumps(k) + ":" + dump(v) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dump(v) for v in value) + "]"
    if isinstance(value, float):
        return repr(value)
    return json.dumps(value)


MM = 72 / 25.4


def mm(*values):
    return [round(v * MM, 6) for v in values]


def pages():
    a4 = (210.0, 297.0)
    trim = mm(10, 10, *a4)
    bleed = mm(7, 7, a4[0] + 6, a4[1] + 6)
    media = mm(0, 0, a4[0] + 20, a4[1] + 20)
    return [
        {"label": "media-only", "mediaBox": [0, 0, 595.276, 841.89]},
        {"label": "trim-bleed", "mediaBox": media, "trimBox": trim, "bleedBox": bleed},
        {"label": "all-boxes", "mediaBox": [0, 0, 700, 900], "cropBox": [10, 10, 680, 880],
         "artBox": [20, 20, 660, 860], "trimBox": [30, 30, 640, 840],
         "bleedBox": [25, 25, 650, 850]},
        {"label": "no-media", "cropBox": [0, 0, 595, 842], "trimBox": [0, 0, 595, 842]},
        # Left edges 210.001 and 210.004 mm apart by 0.003 mm; nothing else close.
        {"label": "close-lefts", "mediaBox": mm(210.001, 0, 400, 400),
         "cropBox": mm(210.004, 20, 300, 300)},
        # Numbers stored as int, double and 64-bit int in one box.
        {"label": "number-kinds", "mediaBox": [0, 0.0, 4294967296, 842]},
        # An infinite width, a short box, a box of texts: all three absent.
        {"label": "unusable-boxes", "mediaBox": [0, 0, 600, 800],
         "cropBox": [0, 0, Raw("1e999"), 800], "artBox": [0, 0, 600],
         "trimBox": ["0", "0", "600", "800"]},
        {"label": "infinite-media", "mediaBox": [0, 0, Raw("-1e999"), 800]},
        # Stored from the top right corner: width and height negative.
        {"label": "negative-size", "mediaBox": [0, 0, 600, 800],
         "artBox": [500, 700, -400, -600]},
        # Point values that differ by less than a double's step in mm.
        {"label": "one-length", "mediaBox": [0, 0, 100, 100],
         "cropBox": [Raw("0.0000000000000001"), 0, 100, 100]},
    ]


def composed(template, *args):
    record = {"t": template}
    for i, a in enumerate(args):
        record["p%d" % i] = a
    return record


def nested(depth, leaf):
    text = leaf
    for _ in range(depth):
        text = composed("(%0)", text)
    return text


def fan(levels):
    # Ten copies of the level below on each level: 10^levels × 10 bytes.
    text = "abcdefghij"
    for _ in range(levels):
        text = composed("%0%0%0%0%0%0%0%0%0%0", text)
    return text


def details():
    ticket = {"operator": "Ann Smith", "local": "Magazine Ads",
              "destinations": [{"style": "Full Page"}, {"style": "Second"}]}
    return [
        {"label": "version-only", "version": "1.6"},
        {"label": "intents", "version": "1.4", "Title": "", "Producer": "Writer 2",
         "outputintents": [
             {"subType": "", "info": "Coated FOGRA39",
              "outputConditionIdentifier": "FOGRA39", "registryName": "http://www.color.org",
              "profileName": ""},
             {"subType": "GTS_PDFX", "info": "", "outputConditionIdentifier": "",
              "registryName": "", "profileName": "ISO Coated v2"}]},
        {"label": "history", "version": "1.3", "Title": "Spring Ad", "Creator": "Layout 9",
         "CreationDate": "2024-03-01T12:00:00Z",
         "history": [
             {"TSVersion": "5.1", "date": "2024-03-02T12:00:00Z", "ticket": [ticket],
              "problems": [
                  {"desc": "Image resolution is low", "sev": "warn"},
                  {"desc": composed("%0 of %1", "Ink", "\"Gold\""), "sev": "note"}]},
             {"date": "2024-03-03T09:00:00Z", "ticket": [ticket]},
             {"TSVersion": "5.2", "date": "", "ticket": [{"operator": ""}],
              "problems": ["not a record"]}]},
        {"label": "no-dates", "version": "1.7",
         "history": [{"TSVersion": "4.0", "date": ""}, {"TSVersion": "4.1"}]},
        {"label": "composed-bounds", "version": "1.7",
         "history": [{"TSVersion": "4.0", "date": "2024-01-01T12:00:00Z", "problems": [
             {"desc": nested(40, "core"), "sev": "warn"},
             {"desc": fan(6), "sev": "warn"}]}]},
    ]


def problem(desc, sev, **keys):
    record = {"desc": desc, "sev": sev}
    record.update(keys)
    return record


def assoc(what, id_value=None):
    record = {"what": what}
    if id_value is not None:
        record["id"] = id_value
    return record


def analyses():
    return [
        {"label": "severities", "problems": [
            problem("A warning", "warn"), problem("A fault", "fault"),
            problem("A note", "info"),
            problem("Ignored", "ignore", sub=[problem("Ignored sub", "fault")])]},
        {"label": "equal-severities", "problems": [
            problem("W%d" % i if i % 3 else "F%d" % i, "warn" if i % 3 else "fault")
            for i in range(1, 13)]},
        {"label": "subs", "problems": [
            problem("Sorted", "warn", sub=[
                problem("three", "note", sort=[9, 3]),
                problem("one", "note", sort=[9, 1.0]),
                problem("unkeyed", "note"),
                problem("infinite", "note", sort=[9, Raw("1e999")]),
                problem("two", "note", sort=[9, 4294967296 - 4294967294]),
                problem("short key", "note", sort=[7])]),
            problem("By severity", "fault", sub=[
                problem("n1", "note"), problem("f1", "fault"), problem("i1", "ignore"),
                problem("w1", "warn"), problem("n2", "note"), problem("f2", "fault")])]},
        {"label": "fixed", "problems": [
            problem("Fixed warning", "warn", fix=True), problem("Fixed note", "info", fix=True),
            problem("Open warning", "warn")]},
        {"label": "texts", "problems": [
            problem("", "warn"), problem("%0 %1", "warn"), problem("#42", "warn"),
            problem(composed("Font %0 is not embedded", "\"Gill Sans\""), "fault",
                    tooltip=composed("checked by %0 at %1", "FontEmbedding", "12.5")),
            problem(nested(40, "core"), "warn", tooltip=nested(40, "tip")),
            problem(fan(6), "warn", tooltip=fan(6)),
            {"sev": "warn"}]},
        {"label": "assoc", "problems": [
            problem("Everything", "fault", what="Mixed", assoc=[
                assoc("font", 2), assoc("colourspace", 3.7), assoc("colour", 4294967296),
                assoc("pageItem", 0), assoc("font", -1), assoc("font"),
                assoc("colour", "3"), assoc("pageItem", Raw("1e999")),
                assoc("pageItem", -0.5), assoc("shading", 1), assoc("pageItem", 5)]),
            problem("Parent", "warn", assoc=[assoc("font", 9)], sub=[
                problem("first", "note", assoc=[assoc("pageItem", 1)]),
                problem("second", "note", assoc=[assoc("pageItem", 2), assoc("colour", 0)])])]},
        {"label": "ink", "problems": [
            problem("TAC", "warn", what="InkWeightTAC", extra={"inklimit": [300, 280, 320]}),
            problem("TAC without limits", "warn", what="InkWeightTAC", extra={}),
            problem("Shadow", "warn", what="InkWeightShadow", extra={"inklimit": [-1, -1, 250]}),
            problem("Other with limits", "warn", what="Other", extra={"inklimit": [1, 2, 3]}),
            problem("Float", "fault", what="FloatTB"), problem("Float sideways", "fault",
                                                               what="FloatLR")]},
        {"label": "locked", "exception": "The document is encrypted.", "locked": True},
        {"label": "damaged", "exception": "xref table not found", "locked": False},
        {"label": "empty", "problems": []},
    ]


def ad():
    # A whole record: three pages, details with history, and problems of
    # every kind the list reacts to.
    by_label = {p["label"]: p for p in pages()}
    history = next(d for d in details() if d["label"] == "history")
    return {"label": "ad",
            "pages": [by_label["trim-bleed"], by_label["media-only"], by_label["all-boxes"]],
            "details": [history],
            "problems": [
                problem("Total ink above the limit", "warn", what="InkWeightTAC",
                        extra={"inklimit": [300, 300, 320]}),
                problem("Object close to the trim", "fault", what="FloatTB"),
                problem("Overprinting white", "info", what="Overprint",
                        assoc=[assoc("pageItem", 0)]),
                problem("Image resolution", "warn", what="ImageRes",
                        sub=[problem("Image 1", "warn"), problem("Image 2", "warn")]),
                problem("Font not embedded", "info", what="FontEmbed",
                        assoc=[assoc("font", 0)]),
                problem("Index missing", "info", what="Other", assoc=[assoc("pageItem")]),
                problem("Image on page three", "info", what="Other",
                        assoc=[assoc("pageItem", 2)])],
            # An image and a text run on the first page, an image on the third,
            # each placed once.
            "structure": [{
                "fonts": [{"name": "Body"}],
                "pageItems": [
                    {"page": 0, "type": "img", "m": [{"v": [100, 50, 10, 20]}]},
                    {"page": 0, "type": "txt", "font": 0, "m": [{"v": [30, 10, 200, 300]}]},
                    {"page": 2, "type": "img", "m": [{"v": [40, 40, 5, 5]}]}]}]}


def main():
    records = {"pages": pages(), "details": details(), "analyses": analyses() + [ad()]}
    with open(os.path.join(HERE, "panels.json"), "w", encoding="utf-8") as out:
        out.write(dump(records) + "\n")


if __name__ == "__main__":
    main()

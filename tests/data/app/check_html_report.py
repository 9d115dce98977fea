#!/usr/bin/env python3
# Reads an HTML check report with html.parser and prints, as one JSON line,
# what a reader of the page sees: the title, the declared character set, the
# destinations, the problem tree (icon title, text, sub-problems) and the
# colour spaces, fonts and images with their icon titles. It also lists what
# must never be there: icons without a title, and elements that the report
# never writes (script, a, b, ...), which a '<' left raw in a text makes.
import json
import sys
from html.parser import HTMLParser

SECTIONS = {
    "Publisher, publication, section:": "destinations",
    "Faults, Warnings & Notes:": "problems",
    "Colour Spaces:": "colourSpaces",
    "Fonts:": "fonts",
    "Images:": "images",
}
REPORT_ELEMENTS = {"html", "head", "meta", "title", "body", "h4", "h5", "p", "br", "hr", "ol",
                   "ul", "li", "svg", "path", "text", "style", "img"}


class ReportReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.result = {"title": "", "charset": None, "untitledIcons": 0, "strangeElements": [],
                       "svgCount": 0}
        self.heading = None
        self.section = None
        self.lists = []       # open lists, innermost last
        self.item = None      # the open list item
        self.svg_depth = 0
        self.in_svg_title = False
        self.in_doc_title = False
        self.icon = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag not in REPORT_ELEMENTS:
            self.result["strangeElements"].append(tag)
        if tag == "svg":
            self.svg_depth += 1
            self.result["svgCount"] += 1
            self.icon = {"title": None, "size": [attrs.get("width"), attrs.get("height")]}
            if self.item is not None:
                self.item["icons"].append(self.icon)
        elif tag == "title" and self.svg_depth:
            self.in_svg_title = True
            self.icon["title"] = ""
        elif tag == "title":
            self.in_doc_title = True
        elif tag == "meta":
            content = attrs.get("content", "")
            if "charset=" in content:
                self.result["charset"] = content.split("charset=")[1].strip().lower()
        elif tag == "img" and self.item is not None:
            self.item["icons"].append({"title": attrs.get("alt"), "png": True})
        elif tag in ("h4", "h5"):
            self.heading = ""
        elif tag in ("ol", "ul"):
            new = []
            if not self.lists:
                self.result[self.section or "unsectioned"] = new
            else:
                parent = self.lists[-1]
                if parent:
                    parent[-1]["sub"] = new
            self.lists.append(new)
        elif tag == "li":
            self.item = {"icons": [], "text": ""}
            self.lists[-1].append(self.item)

    def handle_startendtag(self, tag, attrs):
        if tag not in REPORT_ELEMENTS:
            self.result["strangeElements"].append(tag)
        if tag == "svg":
            self.result["svgCount"] += 1

    def handle_endtag(self, tag):
        if tag == "svg":
            self.svg_depth -= 1
            if self.icon is not None and not self.icon["title"]:
                self.result["untitledIcons"] += 1
            self.icon = None
        elif tag == "title":
            self.in_svg_title = self.in_doc_title = False
        elif tag in ("h4", "h5"):
            self.section = SECTIONS.get(self.heading, self.heading)
            self.heading = None
        elif tag in ("ol", "ul"):
            self.lists.pop()
        elif tag == "li":
            self.item["text"] = self.item["text"].strip()
            self.item = None

    def handle_data(self, data):
        if self.in_svg_title:
            self.icon["title"] += data
        elif self.svg_depth:
            pass
        elif self.in_doc_title:
            self.result["title"] += data
        elif self.heading is not None:
            self.heading += data
        elif self.item is not None:
            self.item["text"] += data


def simplify(items):
    out = []
    for item in items:
        entry = {"text": item["text"], "icons": [i["title"] for i in item["icons"]]}
        if "sub" in item:
            entry["sub"] = simplify(item["sub"])
        out.append(entry)
    return out


def main():
    raw = open(sys.argv[1], "rb").read()
    text = raw.decode("utf-8")
    reader = ReportReader()
    reader.feed(text)
    reader.close()
    result = reader.result
    for key in SECTIONS.values():
        if key in result:
            result[key] = simplify(result[key])
    result["crLf"] = b"\r" in raw
    print(json.dumps(result, sort_keys=True, ensure_ascii=False))


if __name__ == "__main__":
    main()

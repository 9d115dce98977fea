#!/usr/bin/env python3
"""Writes the description of a large reference database for make-sample-db:
5,000 publishers in four countries with 50,000 publications (ten each),
one section and mechanical spec per publisher. Names are made from word
lists, so that a filter such as "har liv" keeps a few hundred rows.

    make_large_db.py OUT.json [PUBLISHERS [PUBLICATIONS_PER_PUBLISHER]]
"""
import json
import sys

FIRST = ["Harbour", "Nordtor", "Maple", "Harvest", "Lindt", "Quay", "Silver", "Oak",
         "River", "Summit", "Coast", "Valley", "Iron", "Cedar", "Bright", "Stone"]
SECOND = ["Living", "Travel", "Times", "Weekly", "Liverpool", "Gazette", "Post", "Herald",
          "Review", "Courier", "Life", "Homes", "Garden", "Motors", "Sport", "Style"]
COUNTRIES = [("GB", "United Kingdom"), ("DE", "Germany"), ("CA", "Canada"), ("US", "United States")]


def main():
    out = sys.argv[1]
    publishers = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    per = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    d = {
        "user": [{"userID": "large", "countryCode": "GB", "refreshHours": 24,
                  "trackUploads": False, "trackDiscards": False, "userType": 0,
                  "part1": "", "part2": "", "password": "", "version": 4, "syncTime": ""}],
        "country": [{"code": c, "name": n, "choice": "ALL"} for c, n in COUNTRIES],
        "publisher": [], "mechspec": [], "size": [], "publication": [], "section": [],
    }
    for p in range(1, publishers + 1):
        code, _ = COUNTRIES[p % len(COUNTRIES)]
        d["publisher"].append({"publisherID": p, "code": "P%d" % p, "countryCode": code,
                               "name": "%s Media %d" % (FIRST[p % len(FIRST)], p)})
        d["mechspec"].append({"mechSpecID": p, "publisherID": p, "name": "Spec %d" % p,
                              "allowVariableJobSizes": p % 2 == 0, "styles": ["process"]})
        d["size"].append({"mechSpecID": p, "columns": 0, "name": "Full page",
                          "width": 595.2756, "fixedWidth": True,
                          "depth": 841.8898, "fixedDepth": True})
        for k in range(per):
            n = (p - 1) * per + k
            pid = p * 100 + k
            name = "%s %s %d" % (FIRST[(n * 7 + k) % len(FIRST)],
                                 SECOND[(n // len(FIRST) + k) % len(SECOND)], n)
            d["publication"].append({"publicationID": pid, "publisherID": p,
                                     "code": "N%d" % pid, "name": name, "include": True})
            d["section"].append({"mechSpecID": p, "publicationID": pid, "code": "S",
                                 "name": "Main"})
    with open(out, "w") as f:
        json.dump(d, f)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# The edit that the editor test makes on a profile, applied to the profile's
# JSON: what the saved file must hold besides its new "info" value.
#   apply_edit.py SOURCE.mvs OUT.json
# Edits: Hairline's severity to fault; FloatLR's warning limit to 2 mm (kept
# in points, 4 decimals), the entry made from the check's defaults;
# ResTooLowImageSizeLimit's parameter value 64 (from its defaults); the fix
# of InkWeightTAC on; the standard GWG2015_NewspaperAds_CMYK. A profile
# saved under a new name has no "what".
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "resources")


def main():
    source, out = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        profile = json.load(f)
    with open(os.path.join(ROOT, "PDFDetectableProblemDescriptions.json"), encoding="utf-8") as f:
        descriptions = json.load(f)
    checks = profile.setdefault("checks", {})

    def entry(key):
        if key not in checks:
            checks[key] = json.loads(json.dumps(descriptions[key].get("defaults", {})))
        return checks[key]

    entry("Hairline")["sev"] = "fault"
    entry("FloatLR")["warn"] = round(2 * 72 / 25.4, 4)
    entry("ResTooLowImageSizeLimit")["PV"] = 64
    entry("InkWeightTAC")["fix"] = 1
    entry("Setting_Standard")["P"] = ["GWG2015_NewspaperAds_CMYK"]
    profile.pop("what", None)
    with open(out, "w", encoding="utf-8") as f:
        json.dump(profile, f, sort_keys=True)


if __name__ == "__main__":
    main()

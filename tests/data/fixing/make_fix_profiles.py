#!/usr/bin/env python3
"""Writes all-fixes.mvs beside this script: the check-settings profile that
pdf-fix and tools/run-pdf-fix-corpus fix with. Every check key that can be
fixed (the problem descriptions' "fixable" keys, the document-level keys and
the keys the fixer's plan reads) is on with its fix, at the severity its
description gives by default (warn at least), with the limits a print-ad
user would choose:

  InkWeightTAC          total area coverage above 320 %
  ResTooHighContone     contone images above 450 ppi
  ResTooHighBitmap      1-bit images above 2400 ppi
  RichBlackDetected     cyan, magenta and yellow under black above 60 %
  PDFVersionTooLow/High versions 1.3 to 1.6

Of each pair of fixes that undo each other one is left off: the output
intent is kept (PDFXOutputIntentIsSpecified would remove it), overprint mode
1 is set (not 0), printer marks are removed (not added), images are left in
their encoding (ImageJPEGEncoded would decode them).

    make_fix_profiles.py        writes all-fixes.mvs
The output is deterministic; the committed file is this script's."""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
DESCRIPTIONS = os.path.join(ROOT, "resources", "PDFDetectableProblemDescriptions.json")

# The document-level fixes and the keys of the fixer's plan that the
# descriptions do not mark fixable.
EXTRA_KEYS = """
Annotations ContainsASCIICompression ContainsLZWCompression ContainsRawStreams EmbeddedFiles
EmptyCreator EmptyProducer FormFields JavaScripts MissingTrailerID RichBlackDetected
PDFCreationDateAbsent PDFModificationDateAbsent PDFTitleAbsent
PDFTrappingNotDefined PDFVersionTooHigh PDFVersionTooLow ViewerPreferences
EmbeddedPostScript PrintingAlternates OPIDetected ReferenceXObjects LayersInPDF
RenderingIntentPresent ContainsJPEG2000Compression ContainsJBIG2Compression
GreyTextOverprint GreyVectorOverprint HalftonePhaseSet UnderColourRemovalSet
BlackGenerationSet OverprintModeSetToOne DeviceGrayWithNoOutputIntent
SeparationImagesCustom DoublePageSpread PDFXOutputIntentIsNotICCBased
""".split()

# Fixes left off: each undoes another that is on.
LEFT_OFF = {"PDFXOutputIntentIsSpecified", "OverprintModeSetToZero", "PrinterMarksNotSet",
            "ImageJPEGEncoded"}

LIMITS = {
    "InkWeightTAC": {"sev": "fault", "fault": 320},
    "ResTooHighContone": {"sev": "warn", "warn": 450},
    "ResTooHighBitmap": {"sev": "warn", "warn": 2400},
    "RichBlackDetected": {"sev": "warn", "warn": 60},
    "PDFVersionTooLow": {"sev": "warn", "warn": 1.3},
    "PDFVersionTooHigh": {"sev": "warn", "warn": 1.6},
}

SEVERITIES = ["ignore", "note", "warn", "fault"]


def all_fixes():
    with open(DESCRIPTIONS, encoding="utf-8") as f:
        descriptions = json.load(f)
    keys = {k for k, v in descriptions.items() if v.get("fixable")}
    keys |= {k for k in EXTRA_KEYS if k in descriptions}
    keys -= LEFT_OFF
    checks = {}
    for key in sorted(keys):
        # A key with limits of ours has only those.
        entry = dict(LIMITS.get(key) or descriptions[key].get("defaults", {}))
        if SEVERITIES.index(entry.get("sev", "warn")) < SEVERITIES.index("warn"):
            entry["sev"] = "warn"
        entry["fix"] = 1
        checks[key] = entry
    missing = [k for k in EXTRA_KEYS if k not in descriptions]
    if missing:
        print("make_fix_profiles.py: not described, left out: " + " ".join(missing),
              file=sys.stderr)
    return {"checks": checks, "what": "all-fixes"}


def main():
    with open(os.path.join(HERE, "all-fixes.mvs"), "w", encoding="utf-8") as f:
        json.dump(all_fixes(), f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()

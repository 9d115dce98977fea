#!/usr/bin/env python3
"""Writes the committed check-settings profiles, tickets and engine contexts
that the preflight checks are tested with (run from anywhere; writes beside
this script):

  checks-1.mvs                  every check key of the ticket-field, colour,
                                plate, destination, font, image and document
                                checks at warn, limits set so that the
                                fixtures of make.sh cross them
  checks-1-mono.mvs             the same for a grey-scale job
  checks-1-spot_as_process.mvs  the same for a job printed in its spot colour
  checks-1-pdfx.mvs             the same with the job's PDF/X level set to
                                PDF/X-1a:2001 (whose standard then restricts
                                the job further)
  tickets/*.json                tickets in the effective-profile form the
                                engine takes, without "mvs": a test puts one
                                of the profiles there
  contexts.json                 engine context records with the user's
                                rights to send and accept

The output is deterministic; the committed files are this script's."""
import copy
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Keys read by the checks of those families, each at warn.
WARN_KEYS = """
Actions AlternatePresentations Annotations Base14FontNotEmbedded BlackGenerationSet
BlackNotUsed BlackUsed CIDType0FontUsed CIDType2FontUsed CMYKBlackUsedInGrayscale
CalGrayColourSpaceUsed CalRGBColourSpaceUsed CanSendIncompleteDetails CanSendNoDestination
ColorNotSpotAs ColourNotUsed ColourUsed CompressedMetaDataDetected ContainsASCIICompression
ContainsEmptyPages ContainsJBIG2Compression ContainsJPEG2000Compression ContainsLZWCompression
ContainsRawStreams DestinationSettingsConflict DeviceCMYKImageWithNoOutputIntent
DeviceCMYKUsedInGrayscale DeviceCMYKVectorWithNoOutputIntent DeviceGrayUsedInCMYKJobs
DeviceGrayWithNoOutputIntent DeviceNColourSpaceUsed DeviceRGBColourSpaceUsed EmbeddedFiles
EmbeddedPostScript EmptyCreator EmptyProducer FontAddedForPrinterMarks FontNotEmbedded
FontNotSubset FontSubset FontWidthsArrayNotInSync FormFields GWG2005InvalidAnnotations
HalftonePhaseSet HasUnequalPageSizes ICCBasedCMYKImage ICCBasedCMYKVector ICCBasedGrayUsed
ICCBasedRGBUsed ImageCMYK16Bits ImageColorNotSpotAs ImageGray16Bits ImageGrayOverprint
ImageJPEGEncoded ImageLABLowBits ImageNotJPEGEncoded ImageRotated ImageSkewed ImageWithMask
IndexedColourSpaceUsed InvalidXMP JavaScripts LabColourSpaceUsed LayersInPDF MMType1FontUsed
MissingTrailerID NChannelDeviceNColourSpaceUsed NoDestination NoFontsOrVectorUsed
NonSubsettedCIDFontUsed ObjectLevelCompression OpenTypeFontUsed OutOfPrintArea
PDFCreationDateAbsent PDFHasSecurity PDFModificationDateAbsent PDFMultiPage PDFNotTrapped
PDFRotated PDFTitleAbsent PDFTrapped PDFTrappingNotDefined PDFWriter
PDFXOutputIntentDoesNotMatchCustomProfile PDFXOutputIntentIsNotICCBased
PDFXOutputIntentIsNotSpecified PDFXOutputIntentIsSpecified
PDFXOutputIntentNotRecommendedICCProfile PDFXVersionKeyDoesNotMatch PageScalingSpecified
PatternColourSpaceUsed PreSeparatedPages PrintingAlternates RegistrationUsed RunDatePassed
SeparationImagesCustom ShadingUsed SpotWithSameAlternateDiffName SpotWithSameNameDiffAlternate
StreamsReferringToExternalFiles TrueTypeFontUsed Type1FontUsed Type3BitmapFontUsed
Type3FontUsed UnderColourRemovalSet UnknownFontTypeUsed UnknownObjects
UsesRGBBlendingColourspace ViewerPreferences
""".split()

# Keys with limits, at warn (a fault limit where two levels are wanted),
# each crossed by some fixture: the comment names it.
LIMITS = {
    # 10 ppi fault, 200 ppi warn, 300 ppi passes (images-resolution)
    "ResTooLowContone": {"warn": 250, "fault": 150},
    # the 300 ppi placement crosses it (images-resolution)
    "ResTooHighContone": {"warn": 280},
    # the 300 ppi 1-bit image (images-resolution)
    "ResTooLowBitmap": {"warn": 800},
    "ResTooHighBitmap": {"warn": 2400},
    # four spot names (colours-spots); the fix converts the spots to process
    "MaxSpotsUsed": {"warn": 1, "fix": 1},
    "MinSpotsUsed": {"warn": 1},
    # colours-spots: black, three process plates and four spots
    "MaxPlates": {"warn": 4},
    # black-only files (colours-richblack has C, Y and K)
    "MinPlates": {"warn": 2},
    "MaxNonBlackPlates": {"warn": 3},
    "MinNonBlackPlates": {"warn": 1},
    # every 1.7 fixture; the PDF/X fixtures are 1.3
    "PDFVersionTooHigh": {"warn": 1.6},
    "PDFVersionTooLow": {"warn": 1.4},
    # cyan at 3 % (colours-spaces)
    "LowInkEachPlate": {"warn": 5},
    # sums as fractions: C3 M50 is 0.53, C30 is 0.3
    "LowInkComposite": {"warn": 0.6},
    # the 2:1 placement, and the skewed one (images-placement)
    "ImageNonPropScaled": {"warn": 1},
    # Y40 under K100 (colours-richblack); C 0.5 % truncates to 0
    "RichBlackDetected": {"warn": 0},
    # fonts-mixed, with two TrueType programs, is above half a megabyte
    "PDFFileSize": {"warn": 0.5},
    # millimetres; ticket-one-destination books 20 pt (about 3.5 mm a side) more
    "FloatLR": {"warn": 2},
    "FloatTB": {"warn": 2},
    # resolved into the page-item bundle beside the colour checks
    "TextInkWeight": {"warn": 300},
    "BlackTextKnockout": {"warn": 95},
    "LightTextOverprint": {"warn": 20},
    "LightVectorOverprint": {"warn": 20},
    "TextNonPropScaled": {"warn": 1},
}

PARAMETERS = {
    # images of 16 pixels or fewer on a side skip the resolution rule
    "ResTooLowImageSizeLimit": {"sev": "parameter", "PV": 16},
}

# The PDF/X level of the job; it also brings the level's standard in as a
# restriction, which is why it has a profile of its own.
# pdfx-default-cmyk matches (X-1:2001 with conformance X-1a:2001);
# pdfx-ps-cmyk does not.
PDFX_VERSION = {"Setting_PDFXVersion": {"sev": "parameter", "P": ["PDF/X-1a:2001"]}}


def checks_1():
    checks = {key: {"sev": "warn"} for key in WARN_KEYS}
    for key, limits in LIMITS.items():
        checks[key] = dict({"sev": "warn"}, **limits)
    checks.update(copy.deepcopy(PARAMETERS))
    return {"checks": checks, "what": "checks-1"}


def variant(what, changes):
    profile = checks_1()
    profile["what"] = what
    for key, entry in changes.items():
        profile["checks"][key] = entry
    return profile


PROFILES = {
    "checks-1.mvs": checks_1(),
    # Grey-scale job: colour and spots are faults; black-only CMYK is
    # reported as CMYKBlackUsedInGrayscale (present, not ignore).
    "checks-1-mono.mvs": variant("checks-1 mono", {
        "ColourUsed": {"sev": "fault"},
        "DeviceCMYKUsedInGrayscale": {"sev": "fault"},
        "DeviceGrayWithNoOutputIntent": {"sev": "warn"},
        "CMYKBlackUsedInGrayscale": {"sev": "warn"},
        "MaxSpotsUsed": {"sev": "fault", "fault": 0},
    }),
    # Job printed in its spot colour: colours that break it are faults and
    # spots are converted.
    "checks-1-spot_as_process.mvs": variant("checks-1 spot_as_process", {
        "ColorNotSpotAs": {"sev": "fault"},
        "ImageColorNotSpotAs": {"sev": "fault"},
        "MaxSpotsUsed": {"sev": "fault", "fault": 0, "fix": 1},
    }),
    "checks-1-pdfx.mvs": variant("checks-1 PDF/X-1a", PDFX_VERSION),
}

# float-ad is 100 x 150 mm.
PAGE_W, PAGE_H = 283.465, 425.197
BLEED_3MM = 8.504


def destination(identifier, **fields):
    d = {"identifier": identifier}
    d.update(fields)
    return d


TICKETS = {
    "none.json": {"identifier": "ticket-none"},
    # Past run date, no booking number; booked 20 pt wider and deeper than
    # float-ad's page (10 pt of float on each side).
    "one-destination.json": {
        "identifier": "ticket-one",
        "destinations": [destination(
            "one", publisher=["DP", "Daily Planet"], publication=["WE", "Weekend"],
            style="process", width=PAGE_W + 20, depth=PAGE_H + 20,
            userFields={"RnDt": {"value": "2021-03-05"}, "ACNm": {"value": "Acme Ltd"}})],
    },
    # Two destinations without publication or publisher names: labels read
    # 'Unspecified'. The first has its codes and fields, the second nothing.
    "two-unnamed.json": {
        "identifier": "ticket-two",
        "destinations": [
            destination("first", publisher=["P1"], style="process", width=PAGE_W,
                        depth=PAGE_H,
                        userFields={"RnDt": {"value": "2099-01-01"},
                                    "BkNo": {"value": "B-1001"},
                                    "ACNm": {"value": "Acme Ltd"}}),
            destination("second", style="process", width=PAGE_W + 10, depth=PAGE_H),
        ],
    },
    # Bleed of 3 mm on every side around float-ad's trim.
    "bleed.json": {
        "identifier": "ticket-bleed",
        "destinations": [destination(
            "bleed", publisher=["DP", "Daily Planet"], publication=["WE", "Weekend"],
            style="process", width=PAGE_W, depth=PAGE_H, bleed=[BLEED_3MM] * 4,
            userFields={"RnDt": {"value": "2099-01-01"}, "BkNo": {"value": "B-2002"},
                        "ACNm": {"value": "Acme Ltd"}})],
    },
    "mono.json": {
        "identifier": "ticket-mono",
        "destinations": [destination("mono", publisher=["DP", "Daily Planet"],
                                     publication=["WE", "Weekend"], style="mono",
                                     width=PAGE_W, depth=PAGE_H)],
    },
    "spot_as_process.json": {
        "identifier": "ticket-spot",
        "destinations": [destination("spot", publisher=["DP", "Daily Planet"],
                                     publication=["WE", "Weekend"], style="spot_as_process",
                                     colourName="Spot from Cyan", width=PAGE_W,
                                     depth=PAGE_H)],
    },
}

CONTEXTS = {
    "contexts": [
        {"name": "no-rights", "context": {}},
        {"name": "send-and-accept", "context": {"UserCanSend": True, "UserCanAccept": True}},
        {"name": "send-only", "context": {"UserCanSend": True, "UserCanAccept": False}},
        # not bools: both count as absent
        {"name": "rights-not-bool", "context": {"UserCanSend": "yes", "UserCanAccept": 1}},
    ]
}


def dump(path, record):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(record, f, indent=1, sort_keys=True)
        f.write("\n")


def main():
    for name, profile in PROFILES.items():
        dump(os.path.join(HERE, name), profile)
    for name, ticket in TICKETS.items():
        dump(os.path.join(HERE, "tickets", name), ticket)
    dump(os.path.join(HERE, "contexts.json"), CONTEXTS)


if __name__ == "__main__":
    main()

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
  checks-2.mvs                  every check key of the page-item, text and
                                vector, and ink-weight checks (and of the
                                box, profile, spot-name, type-area and
                                standards checks) at warn or with limits
                                that the item and ink fixtures cross; keys it
                                does not name apply at their defaults
  standards/*/*.mvs             test standards (box_fixtures.py) that the
                                tests load in place of the shipped folders
  tickets/*.json                tickets in the effective-profile form the
                                engine takes, without "mvs": a test puts one
                                of the profiles there
  contexts.json                 engine context records with the user's
                                rights to send and accept

The output is deterministic; the committed files are this script's."""
import copy
import json
import os
import sys

sys.dont_write_bytecode = True  # no cache files beside the committed scripts
import box_fixtures  # noqa: E402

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


# The page-item, text and vector item and ink-weight checks for checks-2,
# each at warn or with the limit the item and ink fixtures cross (the
# comment names the fixture).
ITEM_AND_INK_CHECKS = {
    key: {"sev": "warn"} for key in """
CourierUsed CustomScreen CustomTransfer EmbeddedPostScript EmptyBleedArea GreyTextOverprint
GreyVectorOverprint Hairline OPIDetected ObjectsOffPage OverprintModeSetToOne ReferenceXObjects
RenderingIntentPresent StrokedText TACCouldntRenderPage TextUseUndefinedGlyph Transparency
WhiteTextOverprint WhiteVectorOverprint BlackVectorKnockout
""".split()}
ITEM_AND_INK_CHECKS.update({
    # a path of 0.2 pt in a colour of its own (items-lines); the 0.25 pt
    # screened line sits exactly on its limit and passes
    "SolidLineTooSmall": {"sev": "warn", "warn": 0.3},
    "ScreenedLineTooSmall": {"sev": "warn", "warn": 0.25},
    "SeparatedLineTooSmall": {"sev": "warn", "warn": 0.25},
    # flatness 20 (items-lines)
    "MaxFlatness": {"sev": "warn", "warn": 10},
    "MinFlatness": {"sev": "warn", "warn": 1},
    # 4 pt M100 text that knocks out (items-text): solid and one-plate
    "SolidTextTooSmall": {"sev": "warn", "warn": 5},
    "ScreenedTextTooSmall": {"sev": "warn", "warn": 7},
    "SeparatedTextTooSmall": {"sev": "warn", "warn": 7},
    "MinTextSizeFor1PlateKnockout": {"sev": "warn", "warn": 6},
    "MinTextSizeFor2PlateKnockout": {"sev": "warn", "warn": 8},
    "MinTextSizeForWhiteKnockout": {"sev": "warn", "warn": 10},
    # K100 C60 text and a K100 C60 vector (items-text)
    "MaxBlackOnText": {"sev": "warn", "warn": 95},
    "MaxBlackOnVector": {"sev": "warn", "warn": 95},
    "BlackTextKnockout": {"sev": "warn", "warn": 12},
    "LightTextOverprint": {"sev": "warn", "warn": 20},
    "LightVectorOverprint": {"sev": "warn", "warn": 20},
    # text at 80 % width is 25 % non-proportional: above 20 (items-text)
    "TextNonPropScaled": {"sev": "warn", "warn": 20},
    "TextInkWeight": {"sev": "warn", "warn": 300, "PV": 95},
    # a path of 160 points (items-lines)
    "TooManyPointsOnPath": {"sev": "warn", "warn": 100},
    # three images on one page (items-images)
    "TooManyImages": {"sev": "warn", "warn": 2},
    # one of the pair only: both set conflict
    "OverprintModeSetToZero": {"sev": "ignore"},
    # 400 % (ink-tac page 1: 100 over the warn limit, over the fix limit
    # 80); 340 % outside the bleed box (page 3: under the fix limit)
    "InkWeightTAC": {"sev": "fault", "warn": 300, "fault": 330, "fix": 1, "PV": 80},
    "InkWeightShadow": {"sev": "warn", "warn": 350},
    # ink outside the print area is judged no higher than a note
    "OutOfPrintArea": {"sev": "note"},
    # note limit: vertical extent, warn limit: horizontal extent (points)
    "Setting_TACSampleSize": {"sev": "parameter", "note": 40.0879434, "warn": 40.0879434},
})


def checks_2():
    checks = copy.deepcopy(ITEM_AND_INK_CHECKS)
    checks.update(copy.deepcopy(box_fixtures.CHECKS_2))
    return {"checks": checks, "what": "checks-2"}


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
    "checks-2.mvs": checks_2(),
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
    for name, ticket in dict(TICKETS, **box_fixtures.TICKETS).items():
        dump(os.path.join(HERE, "tickets", name), ticket)
    for name, standard in box_fixtures.STANDARDS.items():
        dump(os.path.join(HERE, "standards", name), standard)
    dump(os.path.join(HERE, "contexts.json"), CONTEXTS)


if __name__ == "__main__":
    main()

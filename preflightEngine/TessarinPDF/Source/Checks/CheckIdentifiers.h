// The vocabularies of the checks: every check identifier (the name of a
// check's profile entry, of its problem description, of its resolved setting
// and of its problem records) and every record key that the engine reads and
// writes, each one process-wide constant.
//
// The constants are made during static initialisation and never change, so
// any thread reads them without a lock. They are defined in another
// translation unit: code that runs during static initialisation (another
// file's global initialiser) must not read them.
//
// Identifiers compare byte for byte: "hairline" names no check.
#pragma once

#include "utils/string/ustring.h"

#include <span>
#include <string_view>

namespace checkid {

// Settings: profile entries that carry a choice or a value for the engine and
// never become problems.
extern const ustring Setting_BitmapDownsample;
// The extern is needed: a const object at namespace scope is otherwise private to each translation
// unit. Each file would then hold its own copy, and the pointers in CheckIdentifierEntry would not
// match the address that another file takes.
extern const ustring Setting_ContoneDownsample;
extern const ustring Setting_ControlStrip;
extern const ustring Setting_ConversionOfPureVectorColors;
extern const ustring Setting_ConversionRenderingIntent;
extern const ustring Setting_DownsampleMethodBitmap;
extern const ustring Setting_DownsampleMethodContone;
extern const ustring Setting_GrayscaleProfile;
extern const ustring Setting_LayoutColorMismatchPolicy;
extern const ustring Setting_LayoutColorSpacePolicy;
extern const ustring Setting_LocalOutputProfiles;
extern const ustring Setting_MaxScalingAllowed;
extern const ustring Setting_MinimumBleed;
extern const ustring Setting_OptimumBleed;
extern const ustring Setting_OverrideDestinationProfiles;
extern const ustring Setting_PDFVersion;
extern const ustring Setting_PDFXVersion;
extern const ustring Setting_PrinterMarks;
extern const ustring Setting_ProcessProfile;
extern const ustring Setting_Standard;
extern const ustring Setting_TACSampleSize;
extern const ustring Setting_TrimSize;
extern const ustring Setting_WorkingSpaceProfiles;

// Closing results, added by the run of all checks after the checks;
// "MonitorCalibration" is the setting behind the info of "NeedsSoftProof".
extern const ustring NoWorries;
// Closing results are added once the checks have run, so a check must not look for one of them
// among the problems found so far.
extern const ustring CorvalenDisclaimer;
extern const ustring FixesRequired;
extern const ustring NeedsSoftProof;
extern const ustring MonitorCalibration;

// Problems recorded by the check families.
extern const ustring Actions;
extern const ustring AlternatePresentations;
extern const ustring AmbiguousSpotName;
extern const ustring Annotations;
extern const ustring Base14FontNotEmbedded;
extern const ustring BlackGenerationSet;
extern const ustring BlackNotUsed;
extern const ustring BlackTextKnockout;
extern const ustring BlackUsed;
extern const ustring BlackVectorKnockout;
extern const ustring CIDType0FontUsed;
extern const ustring CIDType2FontUsed;
extern const ustring CMYKBlackUsedInGrayscale;
extern const ustring CalGrayColourSpaceUsed;
extern const ustring CalRGBColourSpaceUsed;
extern const ustring CanSendIncompleteDetails;
extern const ustring CanSendNoDestination;
extern const ustring ColorNotSpotAs;
// Names in this list use both Colour and Color. Lookup compares bytes, so a profile entry has to
// repeat the identifier's own spelling; the other one finds no entry.
extern const ustring ColourNotUsed;
extern const ustring ColourUsed;
extern const ustring CompressedMetaDataDetected;
extern const ustring ContainsASCIICompression;
extern const ustring ContainsEmptyPages;
// Reported when one of the image's filters is exactly "JBIG2Decode". The test stands apart from
// the JPEG ones, so it neither suppresses nor replaces their results.
extern const ustring ContainsJBIG2Compression;
// Reported for the filter "JPXDecode". Such an image also counts as compressed for
// ImageNotJPEGEncoded, which is therefore not reported beside it.
extern const ustring ContainsJPEG2000Compression;
extern const ustring ContainsLZWCompression;
extern const ustring ContainsRawStreams;
extern const ustring CourierUsed;
extern const ustring CustomProfileSpecified;
extern const ustring CustomScreen;
extern const ustring CustomTransfer;
extern const ustring DestinationProfileCorrupt;
extern const ustring DestinationProfileNotFound;
extern const ustring DestinationSettingsConflict;
extern const ustring DeviceCMYKImageWithNoOutputIntent;
extern const ustring DeviceCMYKUsedInGrayscale;
extern const ustring DeviceCMYKVectorWithNoOutputIntent;
extern const ustring DeviceGrayUsedInCMYKJobs;
extern const ustring DeviceGrayWithNoOutputIntent;
extern const ustring DeviceNColourSpaceUsed;
extern const ustring DeviceRGBColourSpaceUsed;
extern const ustring DoesNotMatchStandard;
extern const ustring DoublePageSpread;
extern const ustring EmbeddedFiles;
extern const ustring EmbeddedPostScript;
extern const ustring EmptyBleedArea;
extern const ustring EmptyCreator;
extern const ustring EmptyProducer;
extern const ustring FloatLR;
extern const ustring FloatTB;
extern const ustring FontAddedForPrinterMarks;
extern const ustring FontNotEmbedded;
extern const ustring FontNotSubset;
extern const ustring FontSubset;
extern const ustring FontWidthsArrayNotInSync;
extern const ustring FormFields;
extern const ustring GWG2005InvalidAnnotations;
extern const ustring GreyTextOverprint;
extern const ustring GreyVectorOverprint;
extern const ustring Hairline;
extern const ustring HalftonePhaseSet;
extern const ustring HasUnequalPageSizes;
extern const ustring ICCBasedCMYKImage;
extern const ustring ICCBasedCMYKVector;
extern const ustring ICCBasedGrayUsed;
extern const ustring ICCBasedRGBUsed;
extern const ustring IllegalFilename;
// Needs exactly 16 bits per component and a colour space whose base space is DeviceCMYK, so an ICC
// space over DeviceCMYK counts too. The bit-depth tests form one else-if chain over the base
// family, so an image gets at most one of the three results. Stencil masks and images without a
// colour space skip the chain.
extern const ustring ImageCMYK16Bits;
// Judged only when the job's style is "spot_as_process" and the destination colour has a name.
// With a dominant plate, that plate must be at least as strong as cyan, magenta and yellow: for
// dominant plate 1, the values 20, 60, 10 pass, 60, 60, 10 pass as a tie, and 70, 60, 10 are
// reported. A dominant plate beyond the values at hand is a mismatch. With no dominant plate, a
// colour without ink passes and any other must be a tint of the destination. An image that yields
// no colour to judge is not reported.
extern const ustring ImageColorNotSpotAs;
// Covers the base families DeviceGray and CalGray at exactly 16 bits; 8-bit grey passes.
extern const ustring ImageGray16Bits;
// Depends on the fill overprint flag and on a grey-based colour space. Unlike the bit-depth tests
// it does not leave out stencil masks, so a mask that has such a colour space can be reported.
extern const ustring ImageGrayOverprint;
// The filter "DCTDecode" may stand anywhere in the image's filter list: FlateDecode followed by
// DCTDecode still counts as JPEG.
extern const ustring ImageJPEGEncoded;
// Runs the other way from the two 16-bit checks: a Lab image is reported when it has fewer than 16
// bits per component, so 8 bits are reported and 16 are not.
extern const ustring ImageLABLowBits;
// The image's resolutionDifference is classified against this setting. Level 1 reports nothing,
// and any other level becomes the severity of the problem. The sort value is the negated
// difference, so 12.5 gives -12.5 and sorts below the -3 of a difference of 3. The test needs a
// placement to exist but not one that spans an area, so it still runs where rotation and skew are
// skipped.
extern const ustring ImageNonPropScaled;
// Reported only if eightBit is set and the filters include neither DCTDecode nor JPXDecode. An
// image with no filters at all therefore qualifies, while one without eightBit never does.
extern const ustring ImageNotJPEGEncoded;
// Judged from the first placement alone; further placements of the same image are not looked at.
// Whole quarter turns are removed with fmod, which keeps the sign: 135 degrees is reported as 45,
// -100 as -10, and 270 not at all. The decision is made on the text rounded to one decimal, so
// what is reported never reads as zero.
extern const ustring ImageRotated;
// Uses the first placement like ImageRotated, but takes no quarter turns out. Rounding to one
// decimal sets the tolerance: a skew of 0.04 degrees becomes "0" and passes, while 0.06 becomes
// "0.1" and is reported.
extern const ustring ImageSkewed;
extern const ustring ImageWithMask;
extern const ustring IncorrectBleedBox;
extern const ustring IndexedColourSpaceUsed;
extern const ustring InkWeightShadow;
extern const ustring InkWeightTAC;
extern const ustring InvalidXMP;
extern const ustring JavaScripts;
extern const ustring LabColourSpaceUsed;
extern const ustring LayersInPDF;
extern const ustring LightTextOverprint;
extern const ustring LightVectorOverprint;
extern const ustring LocalOutputProfileCorrupt;
extern const ustring LocalOutputProfileNotFound;
extern const ustring LowInkComposite;
extern const ustring LowInkEachPlate;
extern const ustring MMType1FontUsed;
extern const ustring MaravelICCMustBeUsedToHardProof;
extern const ustring MaravelICCMustBeUsedToHardProofVerified;
extern const ustring MaravelICCMustBeUsedToProof;
extern const ustring MatchesStandard;
extern const ustring MaxBlackOnText;
extern const ustring MaxBlackOnVector;
extern const ustring MaxFlatness;
extern const ustring MaxNonBlackPlates;
extern const ustring MaxPlates;
extern const ustring MaxSpotsUsed;
extern const ustring MinFlatness;
extern const ustring MinNonBlackPlates;
extern const ustring MinPlates;
extern const ustring MinSpotsUsed;
extern const ustring MinTextSizeFor1PlateKnockout;
extern const ustring MinTextSizeFor2PlateKnockout;
extern const ustring MinTextSizeForWhiteKnockout;
extern const ustring MissingTrailerID;
extern const ustring NChannelDeviceNColourSpaceUsed;
extern const ustring NoDestination;
extern const ustring NoFontsOrVectorUsed;
extern const ustring NonSubsettedCIDFontUsed;
extern const ustring OPIDetected;
extern const ustring ObjectLevelCompression;
extern const ustring ObjectsOffPage;
extern const ustring OpenTypeFontUsed;
extern const ustring OutOfPrintArea;
extern const ustring OverprintModeSetToOne;
extern const ustring OverprintModeSetToZero;
extern const ustring PDFCreationDateAbsent;
extern const ustring PDFFileSize;
extern const ustring PDFHasSecurity;
extern const ustring PDFLibFailed;
extern const ustring PDFModificationDateAbsent;
extern const ustring PDFMultiPage;
extern const ustring PDFNotTrapped;
extern const ustring PDFRotated;
extern const ustring PDFTitleAbsent;
extern const ustring PDFTrapped;
extern const ustring PDFTrappingNotDefined;
extern const ustring PDFVersionTooHigh;
extern const ustring PDFVersionTooLow;
extern const ustring PDFWriter;
extern const ustring PDFXOutputIntentDoesNotMatchCustomProfile;
extern const ustring PDFXOutputIntentIsNotICCBased;
extern const ustring PDFXOutputIntentIsNotSpecified;
extern const ustring PDFXOutputIntentIsSpecified;
extern const ustring PDFXOutputIntentNotRecommendedICCProfile;
extern const ustring PDFXVersionKeyDoesNotMatch;
extern const ustring PDFXVersionKeyMatches;
extern const ustring PageScalingSpecified;
extern const ustring PatternColourSpaceUsed;
extern const ustring PreSeparatedPages;
extern const ustring PrinterMarksDetected;
extern const ustring PrinterMarksNotSet;
// Reported when the image's printed flag is false. It is passed empty details, so unlike the other
// image problems it carries no image label in its text.
extern const ustring PrintingAlternates;
extern const ustring ProfileNotSpecified;
extern const ustring ProfileNotSuitableForProofing;
extern const ustring ProfileSuitableForProofing;
extern const ustring ReferenceXObjects;
extern const ustring RegistrationUsed;
extern const ustring RenderingIntentPresent;
// Paired with ResTooLowBitmap for images of at most one bit per component. Both limits are
// compared with the lower of the horizontal and vertical resolution: an image of 280 by 300 is
// judged as 280, even against the upper limit.
extern const ustring ResTooHighBitmap;
// Paired with ResTooLowContone for images of two or more bits per component. An image is tested
// against the bitmap pair or the contone pair, never both.
extern const ustring ResTooHighContone;
extern const ustring ResTooLowBitmap;
extern const ustring ResTooLowContone;
// The image check reads this as a limit in pixels and reports nothing under it. An image whose
// width or height is at or below the limit skips the whole resolution test, the too-high side
// included. With a limit of 100, an image of 100 by 2000 pixels is skipped and one of 101 by 101
// is judged. If the setting is empty or its parameter is not set, no image is skipped for its
// size.
extern const ustring ResTooLowImageSizeLimit;
extern const ustring RichBlackDetected;
extern const ustring RunDatePassed;
extern const ustring ScreenedLineTooSmall;
extern const ustring ScreenedTextTooSmall;
extern const ustring SeparatedLineTooSmall;
extern const ustring SeparatedTextTooSmall;
// This check also drives later work: the image's path joins the set of images to reseparate only
// if the report call returns true. Before that, the document's output intent must differ from the
// job's CMYK profile, the image must have an ink analysis and the profile must be a known one.
// Changing when this problem is reported therefore changes which images are reseparated.
extern const ustring SeparationImagesCustom;
extern const ustring ShadingUsed;
extern const ustring SilentProfileCorrupt;
extern const ustring SilentProfileNotFound;
extern const ustring SolidLineTooSmall;
extern const ustring SolidTextTooSmall;
extern const ustring SpotAlternateNotDevice;
extern const ustring SpotNoneUsed;
extern const ustring SpotWithSameAlternateDiffName;
extern const ustring SpotWithSameNameDiffAlternate;
extern const ustring StreamsReferringToExternalFiles;
extern const ustring StrokedText;
extern const ustring TACCouldntRenderPage;
extern const ustring TextInkWeight;
extern const ustring TextNonPropScaled;
extern const ustring TextUseUndefinedGlyph;
extern const ustring TooManyImages;
extern const ustring TooManyPointsOnPath;
extern const ustring Transparency;
extern const ustring TrueTypeFontUsed;
extern const ustring Type1FontUsed;
extern const ustring Type3BitmapFontUsed;
extern const ustring Type3FontUsed;
extern const ustring TypeAreaSpecified;
extern const ustring UnderColourRemovalSet;
extern const ustring UnknownFontTypeUsed;
extern const ustring UnknownObjects;
extern const ustring UsesRGBBlendingColourspace;
extern const ustring ViewerPreferences;
extern const ustring WhiteTextOverprint;
extern const ustring WhiteVectorOverprint;
extern const ustring WorkingSpaceProfileNotFound;

// Problems recorded by the analysis model: its page-box analyser and its reader
// of the plug-in report of placed graphics.
extern const ustring ArtBoxDetected;
// The identifiers of this section are recorded by the analysis model and not by a check family, so
// the source of such a problem is not to be looked for in the checks.
extern const ustring BitmapFontUsedInLayout;
extern const ustring BleedBoxDetected;
extern const ustring CIDFontUsedInLayout;
extern const ustring CropBoxDetected;
extern const ustring CropBoxIncorrect;
extern const ustring FontStatusFauxed;
extern const ustring FontStatusNotAvailable;
extern const ustring FontStatusSubstituted;
extern const ustring IncorrectTrimBox;
extern const ustring MediaLargerThanRequired;
extern const ustring MediaSmallerThanRequired;
extern const ustring MediaTooSmall;
extern const ustring MissingBleedBox;
extern const ustring MissingTrimBox;
extern const ustring OpenTypeCFFFontUsedInLayout;
extern const ustring OpenTypeCIDFontUsedInLayout;
extern const ustring OpenTypeTrueTypeFontUsedInLayout;
extern const ustring PlacedCMYKGraphicDoesNotHaveAProfile;
extern const ustring PlacedCMYKGraphicProfileDoesNotMatchCustom;
extern const ustring PlacedCMYKGraphicProfileMatchesCustom;
extern const ustring PlacedCMYKPhotoshopEPSDoesNotHavePSCM;
extern const ustring PlacedCMYKPhotoshopEPSHasPSCM;
extern const ustring PlacedGraphicContainsSpots;
extern const ustring PlacedGraphicFormatIsUnsupported;
extern const ustring PlacedGraphicIsBMPFormat;
extern const ustring PlacedGraphicIsCMYK;
extern const ustring PlacedGraphicIsDCS1Format;
extern const ustring PlacedGraphicIsDCS2MultiFormat;
extern const ustring PlacedGraphicIsDCS2SingleFormat;
extern const ustring PlacedGraphicIsGenericEPSFormat;
extern const ustring PlacedGraphicIsGenericPDFFormat;
extern const ustring PlacedGraphicIsGrayscale;
extern const ustring PlacedGraphicIsJPEGCompressed;
extern const ustring PlacedGraphicIsJPEGFormat;
extern const ustring PlacedGraphicIsLab;
extern const ustring PlacedGraphicIsPhotoshopEPSFormat;
extern const ustring PlacedGraphicIsPhotoshopNativeFormat;
extern const ustring PlacedGraphicIsRGB;
extern const ustring PlacedGraphicIsTIFFFormat;
extern const ustring PlacedGraphicMissing;
extern const ustring PlacedGrayPhotoshopEPSDoesNotHavePSCM;
extern const ustring PlacedGrayPhotoshopEPSHasPSCM;
extern const ustring PlacedGrayscaleGraphicDoesNotHaveAProfile;
// Not interchangeable with ResTooHighBitmap: that one is reported by the check of image items,
// while this one and its three neighbours belong to the analysis model. A profile has a separate
// entry for each.
extern const ustring PlacedImageResTooHighBitmap;
extern const ustring PlacedImageResTooHighContone;
extern const ustring PlacedImageResTooLowBitmap;
extern const ustring PlacedImageResTooLowContone;
extern const ustring PlacedRGBGraphicDoesNotHaveAProfile;
extern const ustring PlacedRGBPhotoshopEPSDoesNotHavePSCM;
extern const ustring PlacedRGBPhotoshopEPSHasPSCM;
extern const ustring TrimBoxDetected;
extern const ustring TrueTypeFontUsedInLayout;
extern const ustring Type1FontUsedInLayout;
extern const ustring UnknownFontTypeUsedInLayout;
extern const ustring WrongPluginVersion;

// Written into a report by the document controller when the pre-processing of
// a PostScript or EPS input ends with errors.
extern const ustring NoPDFCreated;

// Valid profile and description keys that no code names; problems under them
// come only from the plug-in report of placed graphics.
extern const ustring BlendModeTransparencyAppliedToObject;
// A search for uses of these constants finds none, yet they are not dead. They keep their keys
// valid in profiles and descriptions, and the plug-in report can still bring in problems under the
// same text.
extern const ustring CheckPrinterMarksWarning;
extern const ustring DCSGraphicHasMissingPlates;
extern const ustring DCSGraphicInNonDCS;
extern const ustring DCSGraphicInPDF;
extern const ustring DropShadowTransparencyAppliedToObject;
extern const ustring FeatherTransparencyAppliedToObject;
extern const ustring JobEnlargedH;
extern const ustring JobEnlargedV;
extern const ustring JobReducedH;
extern const ustring JobReducedV;
extern const ustring LogFileCreated;
extern const ustring MVImageExpiredError;
extern const ustring MetaDataDetected;
extern const ustring MissingPSFontError;
extern const ustring NonStandardTransparencyEffectAppliedToObject;
extern const ustring OpacityTransparencyAppliedToObject;
extern const ustring PDFForICCHasEncrypedComments;
extern const ustring PDFLibRequiredPassword;
extern const ustring PDFTrappingDefined;
extern const ustring PlacedGraphicHasOveriddenProfile;
extern const ustring PlacedPDFHasTransparentElements;
extern const ustring PrintoutSuppressed;
extern const ustring ProductionDatePassedDEFUNCT;
extern const ustring SoftMaskUsedOnImage;
extern const ustring TTFontLicensingError;
extern const ustring TextBoxOverflowed;
extern const ustring TransparencyAppliedToObject;
extern const ustring TransparencyAppliedToTextFrame;
extern const ustring TransparencyBlendSpaceSetToCMYK;
extern const ustring TransparencyBlendSpaceSetToRGB;
extern const ustring TransparencyFlattenerWillCauseTextToBeConvertedToOutlines;
extern const ustring TransparencyOnPageButIsDisabledOnPage;
extern const ustring TransparencyOnPageFlattenedUsingGlobalFlattener;
extern const ustring TransparencyOnPageFlattenedUsingSpreadFlattener;
extern const ustring TransparentObjectsOverlapTextFrame;
extern const ustring TypeAreaWarning;
extern const ustring UnexpectedBleedWarning;
extern const ustring WorkingSpaceProfileCorrupt;

// The empty text: no identifier (yet).
extern const ustring EmptyIdentifier;
} // namespace checkid

namespace recordkey {
// Check-settings profile and resolved setting.
extern const ustring checks;
extern const ustring sev;
extern const ustring fix;
extern const ustring P;
extern const ustring PV;
extern const ustring precision;
extern const ustring restrictions;
extern const ustring all;
extern const ustring notset;
extern const ustring ignore;
extern const ustring note;
extern const ustring warn;
extern const ustring fault;
extern const ustring dynamic;
extern const ustring parameter;
extern const ustring parameterNotSet;

// Problem description.
extern const ustring type;
extern const ustring boolean;
extern const ustring limitsLow;
extern const ustring limitsHigh;
extern const ustring stringParameter;
extern const ustring combiningParameterLow;
extern const ustring singleText;
extern const ustring multiTextHeader;
extern const ustring multiTextItem;
extern const ustring min_sev;
extern const ustring always_fix;
extern const ustring fixable;
extern const ustring defaults;

// Standards and colour-style profiles.
extern const ustring StandardsFolder;    // "Standards/"
// Ends in a slash, as StandardsFolder does, so a file name can be appended directly. The paths
// below it have no trailing slash.
extern const ustring PDFXFolder;         // "PDFX/"
// A pattern and not a finished path: the %1 has to be replaced before the text can name a profile.
extern const ustring PDFLevelPath;       // "PDFLevel/PDF%1"
extern const ustring StyleHiFi;          // "Style/HiFi"
extern const ustring StyleMono;          // "Style/Mono"
extern const ustring StyleMultiSpot;     // "Style/MultiSpot"
extern const ustring StyleProcess;       // "Style/Process"
extern const ustring StyleSpot;          // "Style/Spot"
extern const ustring StyleSpotAsProcess; // "Style/SpotAsProcess"
extern const ustring standards_type;

// Ticket, destinations and engine context.
extern const ustring destinations;
extern const ustring destination;
extern const ustring publisher;
extern const ustring publication;
extern const ustring section;
extern const ustring country;
extern const ustring colour;
extern const ustring colourName;
extern const ustring colourMakeup;
extern const ustring namedSize;
extern const ustring width;
extern const ustring depth;
extern const ustring columns;
extern const ustring bleed;
extern const ustring style;
extern const ustring userFields;
extern const ustring identifier;
extern const ustring dtkey;
// The underscore is there because operator is a C++ keyword; the text of the key has none.
extern const ustring operator_; // "operator"
extern const ustring local;
extern const ustring active;
extern const ustring exported;
extern const ustring format;
extern const ustring psformat;
extern const ustring required;
extern const ustring shared;
extern const ustring ro;
extern const ustring mvs;
extern const ustring printerMarkOffset;
extern const ustring printerMarkSize;
extern const ustring requires2DPSFiles;
extern const ustring title;
extern const ustring typeIndent;
extern const ustring value;
extern const ustring userUnits;
extern const ustring hifi;
extern const ustring mono;
extern const ustring multispot;
extern const ustring process;
extern const ustring spot;
// The image check compares the job's style with the literal "spot_as_process" and not with this
// constant, so the two spellings must be kept in step. The profile path for this style is written
// differently, "Style/SpotAsProcess", and cannot be built from the key by adding a prefix.
extern const ustring spot_as_process;

// Check report and structure report.
extern const ustring problems;
extern const ustring desc;
extern const ustring structure;
extern const ustring pageItems;
extern const ustring pageItem;
extern const ustring page;
extern const ustring colours;
extern const ustring colourspace;
extern const ustring colourspaces;
extern const ustring font;
extern const ustring fonts;
extern const ustring id;
extern const ustring img;
extern const ustring txt;
extern const ustring vec;
extern const ustring m;
extern const ustring v;
extern const ustring assoc;
extern const ustring info;
extern const ustring sub;

} // namespace recordkey

// Every identifier belongs to exactly one group.
enum class CheckIdentifierGroup {
    // FindCheckIdentifier returns entries of this group as well, so a non-null result does not
    // prove that a text can name a problem; test the group for that. As the first enumerator it
    // has the value zero, which is also what a table row gets when its group is left out.
    kSettings,
    kClosingResults,
    kCheckProblems,
    kModelProblems,
    // Stands for NoPDFCreated, which the document controller writes and neither the checks nor the
    // model records.
    kApplicationProblem,
    // Entries of this group must stay in the table although no code uses their constants: without
    // them FindCheckIdentifier would return null for keys that profiles may validly contain.
    kNamedByNoCode,
};

// One row of the identifier table, pairing a constant with its group. Looking up "Hairline" gives
// the row that points to checkid::Hairline, and looking up "hairline" gives null, so callers must
// test the result before they read either field.
struct CheckIdentifierEntry {
    // Points to the constant itself and owns nothing; the constant lives as long as the process.
    // Comparing addresses works only against the constants, since a copy of the text has another
    // address, so compare the text for anything read from a file. The text behind the pointer must
    // not be read during static initialisation.
    const ustring* identifier;
    CheckIdentifierGroup group;
};

// Every check identifier once, group by group.
std::span<const CheckIdentifierEntry> AllCheckIdentifiers();
// Every record key once.
std::span<const ustring* const> AllRecordKeys();
// The entry of an identifier, compared byte for byte; null for any other text.
const CheckIdentifierEntry* FindCheckIdentifier(std::string_view text);

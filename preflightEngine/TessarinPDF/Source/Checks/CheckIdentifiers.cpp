/*
 * Builds two fixed vocabularies of text constants at start-up, one of check identifiers and one of
 * record keys, and offers them as listable tables. The constants are plain namespace objects, and
 * the tables in the unnamed namespace hold their addresses, so a name used in code and the same
 * name met while listing are one object. Check identifiers also carry a group, chosen row by row
 * in their table. Two functions hand out the tables as spans. A third turns a piece of text back
 * into its identifier row by searching an index that it sorts on its first call and then keeps, so
 * that call must wait until the constants have been constructed.
 */
#include "Checks/CheckIdentifiers.h"

#include <algorithm>
#include <vector>

// Each constant's text is its own name, so the two cannot drift apart.
#define TS_NAMED_AS_TEXT(name) const ustring name(#name)

namespace checkid {
// This line expands to const ustring Setting_BitmapDownsample("Setting_BitmapDownsample"). The #
// operator takes the spelling exactly as written here, so renaming a constant also renames the
// text that lookups compare against and that other code reads from it. Treat a rename as a change
// of data, not just of source. A const object at namespace scope is private to its own file unless
// an earlier declaration marks it extern, so the declaration has to come before this point for
// other files to link to the constant.
TS_NAMED_AS_TEXT(Setting_BitmapDownsample);
TS_NAMED_AS_TEXT(Setting_ContoneDownsample);
TS_NAMED_AS_TEXT(Setting_ControlStrip);
TS_NAMED_AS_TEXT(Setting_ConversionOfPureVectorColors);
TS_NAMED_AS_TEXT(Setting_ConversionRenderingIntent);
TS_NAMED_AS_TEXT(Setting_DownsampleMethodBitmap);
TS_NAMED_AS_TEXT(Setting_DownsampleMethodContone);
TS_NAMED_AS_TEXT(Setting_GrayscaleProfile);
TS_NAMED_AS_TEXT(Setting_LayoutColorMismatchPolicy);
TS_NAMED_AS_TEXT(Setting_LayoutColorSpacePolicy);
TS_NAMED_AS_TEXT(Setting_LocalOutputProfiles);
TS_NAMED_AS_TEXT(Setting_MaxScalingAllowed);
TS_NAMED_AS_TEXT(Setting_MinimumBleed);
TS_NAMED_AS_TEXT(Setting_OptimumBleed);
TS_NAMED_AS_TEXT(Setting_OverrideDestinationProfiles);
// The Setting_ prefix is part of the text, underscore included.
// FindCheckIdentifier("Setting_PDFVersion") returns the row, while "PDFVersion" alone returns
// null. The prefix also keeps these names clear of the problem names: Setting_PrinterMarks sits
// beside PrinterMarksDetected and PrinterMarksNotSet without any overlap.
TS_NAMED_AS_TEXT(Setting_PDFVersion);
TS_NAMED_AS_TEXT(Setting_PDFXVersion);
TS_NAMED_AS_TEXT(Setting_PrinterMarks);
TS_NAMED_AS_TEXT(Setting_ProcessProfile);
TS_NAMED_AS_TEXT(Setting_Standard);
TS_NAMED_AS_TEXT(Setting_TACSampleSize);
TS_NAMED_AS_TEXT(Setting_TrimSize);
TS_NAMED_AS_TEXT(Setting_WorkingSpaceProfiles);
// These five rows form the kClosingResults group in the table. They are not in alphabetical order,
// as NoWorries comes before CorvalenDisclaimer, which is one reason why the table can't be
// searched by halving as it stands.
TS_NAMED_AS_TEXT(NoWorries);
TS_NAMED_AS_TEXT(CorvalenDisclaimer);
TS_NAMED_AS_TEXT(FixesRequired);
TS_NAMED_AS_TEXT(NeedsSoftProof);
TS_NAMED_AS_TEXT(MonitorCalibration);
// From here to WorkingSpaceProfileNotFound the constants have kCheckProblems rows, 198 of them and
// by far the largest group. They run in character-code order, where capitals come before small
// letters: CMYKBlackUsedInGrayscale stands before CalGrayColourSpaceUsed because 'M' (77) is lower
// than 'a' (97). Lookup doesn't depend on this order, since it sorts its own index, but keeping to
// it makes a missing or repeated name easier to spot.
TS_NAMED_AS_TEXT(Actions);
TS_NAMED_AS_TEXT(AlternatePresentations);
TS_NAMED_AS_TEXT(AmbiguousSpotName);
TS_NAMED_AS_TEXT(Annotations);
TS_NAMED_AS_TEXT(Base14FontNotEmbedded);
TS_NAMED_AS_TEXT(BlackGenerationSet);
TS_NAMED_AS_TEXT(BlackNotUsed);
TS_NAMED_AS_TEXT(BlackTextKnockout);
TS_NAMED_AS_TEXT(BlackUsed);
TS_NAMED_AS_TEXT(BlackVectorKnockout);
TS_NAMED_AS_TEXT(CIDType0FontUsed);
TS_NAMED_AS_TEXT(CIDType2FontUsed);
TS_NAMED_AS_TEXT(CMYKBlackUsedInGrayscale);
TS_NAMED_AS_TEXT(CalGrayColourSpaceUsed);
TS_NAMED_AS_TEXT(CalRGBColourSpaceUsed);
TS_NAMED_AS_TEXT(CanSendIncompleteDetails);
TS_NAMED_AS_TEXT(CanSendNoDestination);
// Both spellings, Color and Colour, occur among the names, and lookup matches exact characters.
// "ColorNotSpotAs" is found and "ColourNotSpotAs" is not, while for the next constants
// "ColourUsed" is found and "ColorUsed" is not. Making the spelling uniform would change which
// texts are recognised.
TS_NAMED_AS_TEXT(ColorNotSpotAs);
TS_NAMED_AS_TEXT(ColourNotUsed);
TS_NAMED_AS_TEXT(ColourUsed);
TS_NAMED_AS_TEXT(CompressedMetaDataDetected);
TS_NAMED_AS_TEXT(ContainsASCIICompression);
TS_NAMED_AS_TEXT(ContainsEmptyPages);
TS_NAMED_AS_TEXT(ContainsJBIG2Compression);
TS_NAMED_AS_TEXT(ContainsJPEG2000Compression);
TS_NAMED_AS_TEXT(ContainsLZWCompression);
TS_NAMED_AS_TEXT(ContainsRawStreams);
TS_NAMED_AS_TEXT(CourierUsed);
TS_NAMED_AS_TEXT(CustomProfileSpecified);
TS_NAMED_AS_TEXT(CustomScreen);
TS_NAMED_AS_TEXT(CustomTransfer);
TS_NAMED_AS_TEXT(DestinationProfileCorrupt);
TS_NAMED_AS_TEXT(DestinationProfileNotFound);
TS_NAMED_AS_TEXT(DestinationSettingsConflict);
TS_NAMED_AS_TEXT(DeviceCMYKImageWithNoOutputIntent);
TS_NAMED_AS_TEXT(DeviceCMYKUsedInGrayscale);
TS_NAMED_AS_TEXT(DeviceCMYKVectorWithNoOutputIntent);
TS_NAMED_AS_TEXT(DeviceGrayUsedInCMYKJobs);
TS_NAMED_AS_TEXT(DeviceGrayWithNoOutputIntent);
TS_NAMED_AS_TEXT(DeviceNColourSpaceUsed);
TS_NAMED_AS_TEXT(DeviceRGBColourSpaceUsed);
TS_NAMED_AS_TEXT(DoesNotMatchStandard);
TS_NAMED_AS_TEXT(DoublePageSpread);
TS_NAMED_AS_TEXT(EmbeddedFiles);
TS_NAMED_AS_TEXT(EmbeddedPostScript);
TS_NAMED_AS_TEXT(EmptyBleedArea);
TS_NAMED_AS_TEXT(EmptyCreator);
TS_NAMED_AS_TEXT(EmptyProducer);
TS_NAMED_AS_TEXT(FloatLR);
TS_NAMED_AS_TEXT(FloatTB);
TS_NAMED_AS_TEXT(FontAddedForPrinterMarks);
TS_NAMED_AS_TEXT(FontNotEmbedded);
TS_NAMED_AS_TEXT(FontNotSubset);
TS_NAMED_AS_TEXT(FontSubset);
TS_NAMED_AS_TEXT(FontWidthsArrayNotInSync);
TS_NAMED_AS_TEXT(FormFields);
TS_NAMED_AS_TEXT(GWG2005InvalidAnnotations);
TS_NAMED_AS_TEXT(GreyTextOverprint);
TS_NAMED_AS_TEXT(GreyVectorOverprint);
TS_NAMED_AS_TEXT(Hairline);
TS_NAMED_AS_TEXT(HalftonePhaseSet);
TS_NAMED_AS_TEXT(HasUnequalPageSizes);
TS_NAMED_AS_TEXT(ICCBasedCMYKImage);
TS_NAMED_AS_TEXT(ICCBasedCMYKVector);
TS_NAMED_AS_TEXT(ICCBasedGrayUsed);
TS_NAMED_AS_TEXT(ICCBasedRGBUsed);
TS_NAMED_AS_TEXT(IllegalFilename);
TS_NAMED_AS_TEXT(ImageCMYK16Bits);
TS_NAMED_AS_TEXT(ImageColorNotSpotAs);
TS_NAMED_AS_TEXT(ImageGray16Bits);
TS_NAMED_AS_TEXT(ImageGrayOverprint);
TS_NAMED_AS_TEXT(ImageJPEGEncoded);
TS_NAMED_AS_TEXT(ImageLABLowBits);
TS_NAMED_AS_TEXT(ImageNonPropScaled);
TS_NAMED_AS_TEXT(ImageNotJPEGEncoded);
TS_NAMED_AS_TEXT(ImageRotated);
TS_NAMED_AS_TEXT(ImageSkewed);
TS_NAMED_AS_TEXT(ImageWithMask);
// The wording of a name doesn't settle its group. IncorrectBleedBox is listed under
// kCheckProblems, while the similar IncorrectTrimBox is listed under kModelProblems. Read the
// group from the table row instead of working it out from the name.
TS_NAMED_AS_TEXT(IncorrectBleedBox);
TS_NAMED_AS_TEXT(IndexedColourSpaceUsed);
TS_NAMED_AS_TEXT(InkWeightShadow);
TS_NAMED_AS_TEXT(InkWeightTAC);
TS_NAMED_AS_TEXT(InvalidXMP);
TS_NAMED_AS_TEXT(JavaScripts);
TS_NAMED_AS_TEXT(LabColourSpaceUsed);
TS_NAMED_AS_TEXT(LayersInPDF);
TS_NAMED_AS_TEXT(LightTextOverprint);
TS_NAMED_AS_TEXT(LightVectorOverprint);
TS_NAMED_AS_TEXT(LocalOutputProfileCorrupt);
TS_NAMED_AS_TEXT(LocalOutputProfileNotFound);
TS_NAMED_AS_TEXT(LowInkComposite);
TS_NAMED_AS_TEXT(LowInkEachPlate);
TS_NAMED_AS_TEXT(MMType1FontUsed);
TS_NAMED_AS_TEXT(MaravelICCMustBeUsedToHardProof);
TS_NAMED_AS_TEXT(MaravelICCMustBeUsedToHardProofVerified);
TS_NAMED_AS_TEXT(MaravelICCMustBeUsedToProof);
TS_NAMED_AS_TEXT(MatchesStandard);
TS_NAMED_AS_TEXT(MaxBlackOnText);
TS_NAMED_AS_TEXT(MaxBlackOnVector);
TS_NAMED_AS_TEXT(MaxFlatness);
TS_NAMED_AS_TEXT(MaxNonBlackPlates);
TS_NAMED_AS_TEXT(MaxPlates);
TS_NAMED_AS_TEXT(MaxSpotsUsed);
TS_NAMED_AS_TEXT(MinFlatness);
TS_NAMED_AS_TEXT(MinNonBlackPlates);
TS_NAMED_AS_TEXT(MinPlates);
TS_NAMED_AS_TEXT(MinSpotsUsed);
TS_NAMED_AS_TEXT(MinTextSizeFor1PlateKnockout);
TS_NAMED_AS_TEXT(MinTextSizeFor2PlateKnockout);
TS_NAMED_AS_TEXT(MinTextSizeForWhiteKnockout);
TS_NAMED_AS_TEXT(MissingTrailerID);
TS_NAMED_AS_TEXT(NChannelDeviceNColourSpaceUsed);
TS_NAMED_AS_TEXT(NoDestination);
TS_NAMED_AS_TEXT(NoFontsOrVectorUsed);
TS_NAMED_AS_TEXT(NonSubsettedCIDFontUsed);
TS_NAMED_AS_TEXT(OPIDetected);
TS_NAMED_AS_TEXT(ObjectLevelCompression);
TS_NAMED_AS_TEXT(ObjectsOffPage);
TS_NAMED_AS_TEXT(OpenTypeFontUsed);
TS_NAMED_AS_TEXT(OutOfPrintArea);
TS_NAMED_AS_TEXT(OverprintModeSetToOne);
TS_NAMED_AS_TEXT(OverprintModeSetToZero);
TS_NAMED_AS_TEXT(PDFCreationDateAbsent);
TS_NAMED_AS_TEXT(PDFFileSize);
TS_NAMED_AS_TEXT(PDFHasSecurity);
TS_NAMED_AS_TEXT(PDFLibFailed);
TS_NAMED_AS_TEXT(PDFModificationDateAbsent);
TS_NAMED_AS_TEXT(PDFMultiPage);
TS_NAMED_AS_TEXT(PDFNotTrapped);
TS_NAMED_AS_TEXT(PDFRotated);
TS_NAMED_AS_TEXT(PDFTitleAbsent);
TS_NAMED_AS_TEXT(PDFTrapped);
TS_NAMED_AS_TEXT(PDFTrappingNotDefined);
TS_NAMED_AS_TEXT(PDFVersionTooHigh);
TS_NAMED_AS_TEXT(PDFVersionTooLow);
TS_NAMED_AS_TEXT(PDFWriter);
TS_NAMED_AS_TEXT(PDFXOutputIntentDoesNotMatchCustomProfile);
TS_NAMED_AS_TEXT(PDFXOutputIntentIsNotICCBased);
TS_NAMED_AS_TEXT(PDFXOutputIntentIsNotSpecified);
TS_NAMED_AS_TEXT(PDFXOutputIntentIsSpecified);
TS_NAMED_AS_TEXT(PDFXOutputIntentNotRecommendedICCProfile);
TS_NAMED_AS_TEXT(PDFXVersionKeyDoesNotMatch);
TS_NAMED_AS_TEXT(PDFXVersionKeyMatches);
TS_NAMED_AS_TEXT(PageScalingSpecified);
TS_NAMED_AS_TEXT(PatternColourSpaceUsed);
TS_NAMED_AS_TEXT(PreSeparatedPages);
TS_NAMED_AS_TEXT(PrinterMarksDetected);
TS_NAMED_AS_TEXT(PrinterMarksNotSet);
TS_NAMED_AS_TEXT(PrintingAlternates);
TS_NAMED_AS_TEXT(ProfileNotSpecified);
TS_NAMED_AS_TEXT(ProfileNotSuitableForProofing);
TS_NAMED_AS_TEXT(ProfileSuitableForProofing);
TS_NAMED_AS_TEXT(ReferenceXObjects);
TS_NAMED_AS_TEXT(RegistrationUsed);
TS_NAMED_AS_TEXT(RenderingIntentPresent);
TS_NAMED_AS_TEXT(ResTooHighBitmap);
TS_NAMED_AS_TEXT(ResTooHighContone);
TS_NAMED_AS_TEXT(ResTooLowBitmap);
TS_NAMED_AS_TEXT(ResTooLowContone);
TS_NAMED_AS_TEXT(ResTooLowImageSizeLimit);
TS_NAMED_AS_TEXT(RichBlackDetected);
TS_NAMED_AS_TEXT(RunDatePassed);
TS_NAMED_AS_TEXT(ScreenedLineTooSmall);
TS_NAMED_AS_TEXT(ScreenedTextTooSmall);
TS_NAMED_AS_TEXT(SeparatedLineTooSmall);
TS_NAMED_AS_TEXT(SeparatedTextTooSmall);
TS_NAMED_AS_TEXT(SeparationImagesCustom);
TS_NAMED_AS_TEXT(ShadingUsed);
TS_NAMED_AS_TEXT(SilentProfileCorrupt);
TS_NAMED_AS_TEXT(SilentProfileNotFound);
TS_NAMED_AS_TEXT(SolidLineTooSmall);
TS_NAMED_AS_TEXT(SolidTextTooSmall);
TS_NAMED_AS_TEXT(SpotAlternateNotDevice);
TS_NAMED_AS_TEXT(SpotNoneUsed);
TS_NAMED_AS_TEXT(SpotWithSameAlternateDiffName);
TS_NAMED_AS_TEXT(SpotWithSameNameDiffAlternate);
TS_NAMED_AS_TEXT(StreamsReferringToExternalFiles);
TS_NAMED_AS_TEXT(StrokedText);
TS_NAMED_AS_TEXT(TACCouldntRenderPage);
TS_NAMED_AS_TEXT(TextInkWeight);
TS_NAMED_AS_TEXT(TextNonPropScaled);
TS_NAMED_AS_TEXT(TextUseUndefinedGlyph);
TS_NAMED_AS_TEXT(TooManyImages);
TS_NAMED_AS_TEXT(TooManyPointsOnPath);
TS_NAMED_AS_TEXT(Transparency);
TS_NAMED_AS_TEXT(TrueTypeFontUsed);
TS_NAMED_AS_TEXT(Type1FontUsed);
TS_NAMED_AS_TEXT(Type3BitmapFontUsed);
TS_NAMED_AS_TEXT(Type3FontUsed);
TS_NAMED_AS_TEXT(TypeAreaSpecified);
TS_NAMED_AS_TEXT(UnderColourRemovalSet);
TS_NAMED_AS_TEXT(UnknownFontTypeUsed);
TS_NAMED_AS_TEXT(UnknownObjects);
TS_NAMED_AS_TEXT(UsesRGBBlendingColourspace);
TS_NAMED_AS_TEXT(ViewerPreferences);
TS_NAMED_AS_TEXT(WhiteTextOverprint);
TS_NAMED_AS_TEXT(WhiteVectorOverprint);
TS_NAMED_AS_TEXT(WorkingSpaceProfileNotFound);
// The kModelProblems rows start here and run to WrongPluginVersion, 56 in all. Alphabetical order
// starts again at this point, so the list as a whole isn't sorted even though this stretch is.
TS_NAMED_AS_TEXT(ArtBoxDetected);
TS_NAMED_AS_TEXT(BitmapFontUsedInLayout);
TS_NAMED_AS_TEXT(BleedBoxDetected);
TS_NAMED_AS_TEXT(CIDFontUsedInLayout);
TS_NAMED_AS_TEXT(CropBoxDetected);
TS_NAMED_AS_TEXT(CropBoxIncorrect);
TS_NAMED_AS_TEXT(FontStatusFauxed);
TS_NAMED_AS_TEXT(FontStatusNotAvailable);
TS_NAMED_AS_TEXT(FontStatusSubstituted);
TS_NAMED_AS_TEXT(IncorrectTrimBox);
TS_NAMED_AS_TEXT(MediaLargerThanRequired);
TS_NAMED_AS_TEXT(MediaSmallerThanRequired);
TS_NAMED_AS_TEXT(MediaTooSmall);
TS_NAMED_AS_TEXT(MissingBleedBox);
TS_NAMED_AS_TEXT(MissingTrimBox);
TS_NAMED_AS_TEXT(OpenTypeCFFFontUsedInLayout);
TS_NAMED_AS_TEXT(OpenTypeCIDFontUsedInLayout);
TS_NAMED_AS_TEXT(OpenTypeTrueTypeFontUsedInLayout);
TS_NAMED_AS_TEXT(PlacedCMYKGraphicDoesNotHaveAProfile);
TS_NAMED_AS_TEXT(PlacedCMYKGraphicProfileDoesNotMatchCustom);
TS_NAMED_AS_TEXT(PlacedCMYKGraphicProfileMatchesCustom);
TS_NAMED_AS_TEXT(PlacedCMYKPhotoshopEPSDoesNotHavePSCM);
TS_NAMED_AS_TEXT(PlacedCMYKPhotoshopEPSHasPSCM);
TS_NAMED_AS_TEXT(PlacedGraphicContainsSpots);
TS_NAMED_AS_TEXT(PlacedGraphicFormatIsUnsupported);
TS_NAMED_AS_TEXT(PlacedGraphicIsBMPFormat);
TS_NAMED_AS_TEXT(PlacedGraphicIsCMYK);
TS_NAMED_AS_TEXT(PlacedGraphicIsDCS1Format);
TS_NAMED_AS_TEXT(PlacedGraphicIsDCS2MultiFormat);
TS_NAMED_AS_TEXT(PlacedGraphicIsDCS2SingleFormat);
TS_NAMED_AS_TEXT(PlacedGraphicIsGenericEPSFormat);
TS_NAMED_AS_TEXT(PlacedGraphicIsGenericPDFFormat);
TS_NAMED_AS_TEXT(PlacedGraphicIsGrayscale);
TS_NAMED_AS_TEXT(PlacedGraphicIsJPEGCompressed);
TS_NAMED_AS_TEXT(PlacedGraphicIsJPEGFormat);
TS_NAMED_AS_TEXT(PlacedGraphicIsLab);
TS_NAMED_AS_TEXT(PlacedGraphicIsPhotoshopEPSFormat);
TS_NAMED_AS_TEXT(PlacedGraphicIsPhotoshopNativeFormat);
TS_NAMED_AS_TEXT(PlacedGraphicIsRGB);
TS_NAMED_AS_TEXT(PlacedGraphicIsTIFFFormat);
TS_NAMED_AS_TEXT(PlacedGraphicMissing);
TS_NAMED_AS_TEXT(PlacedGrayPhotoshopEPSDoesNotHavePSCM);
TS_NAMED_AS_TEXT(PlacedGrayPhotoshopEPSHasPSCM);
TS_NAMED_AS_TEXT(PlacedGrayscaleGraphicDoesNotHaveAProfile);
// This is a separate identifier from ResTooHighBitmap, with its own text and its own group: this
// one is under kModelProblems and the shorter one under kCheckProblems. The same holds for the
// other three PlacedImageRes names and their counterparts without the prefix. Code that handles
// one of a pair doesn't handle the other unless it names both.
TS_NAMED_AS_TEXT(PlacedImageResTooHighBitmap);
TS_NAMED_AS_TEXT(PlacedImageResTooHighContone);
TS_NAMED_AS_TEXT(PlacedImageResTooLowBitmap);
TS_NAMED_AS_TEXT(PlacedImageResTooLowContone);
TS_NAMED_AS_TEXT(PlacedRGBGraphicDoesNotHaveAProfile);
TS_NAMED_AS_TEXT(PlacedRGBPhotoshopEPSDoesNotHavePSCM);
TS_NAMED_AS_TEXT(PlacedRGBPhotoshopEPSHasPSCM);
TS_NAMED_AS_TEXT(TrimBoxDetected);
// This text begins with the whole of another identifier, TrueTypeFontUsed, and the two rows are in
// different groups. Lookup keeps them apart because a shorter text sorts before a longer one that
// extends it, and because the final test asks for equality and not for a shared beginning.
// Type1FontUsed and UnknownFontTypeUsed have the same kind of longer partner just below.
TS_NAMED_AS_TEXT(TrueTypeFontUsedInLayout);
TS_NAMED_AS_TEXT(Type1FontUsedInLayout);
TS_NAMED_AS_TEXT(UnknownFontTypeUsedInLayout);
TS_NAMED_AS_TEXT(WrongPluginVersion);
// The only row in the kApplicationProblem group. Code that goes through the table by group must
// expect a group of one here.
TS_NAMED_AS_TEXT(NoPDFCreated);
// The remaining 39 rows, from here to WorkingSpaceProfileCorrupt, have the group kNamedByNoCode.
// They are full members of the table all the same: AllCheckIdentifiers lists them and
// FindCheckIdentifier returns a non-null row for them. A caller that wants to leave them out has
// to test the group, as a successful lookup alone doesn't tell them apart from the others.
TS_NAMED_AS_TEXT(BlendModeTransparencyAppliedToObject);
TS_NAMED_AS_TEXT(CheckPrinterMarksWarning);
TS_NAMED_AS_TEXT(DCSGraphicHasMissingPlates);
TS_NAMED_AS_TEXT(DCSGraphicInNonDCS);
TS_NAMED_AS_TEXT(DCSGraphicInPDF);
TS_NAMED_AS_TEXT(DropShadowTransparencyAppliedToObject);
TS_NAMED_AS_TEXT(FeatherTransparencyAppliedToObject);
TS_NAMED_AS_TEXT(JobEnlargedH);
TS_NAMED_AS_TEXT(JobEnlargedV);
TS_NAMED_AS_TEXT(JobReducedH);
TS_NAMED_AS_TEXT(JobReducedV);
TS_NAMED_AS_TEXT(LogFileCreated);
TS_NAMED_AS_TEXT(MVImageExpiredError);
TS_NAMED_AS_TEXT(MetaDataDetected);
TS_NAMED_AS_TEXT(MissingPSFontError);
TS_NAMED_AS_TEXT(NonStandardTransparencyEffectAppliedToObject);
TS_NAMED_AS_TEXT(OpacityTransparencyAppliedToObject);
// The letters as they stand here are the lookup text, so only "PDFForICCHasEncrypedComments" finds
// this row. Any change of spelling makes texts that were stored under the present one unknown to
// FindCheckIdentifier. PlacedGraphicHasOveriddenProfile below follows the same rule.
TS_NAMED_AS_TEXT(PDFForICCHasEncrypedComments);
TS_NAMED_AS_TEXT(PDFLibRequiredPassword);
// The counterpart PDFTrappingNotDefined is in kCheckProblems, whereas this name is in
// kNamedByNoCode. Names that look like opposites are independent rows, and neither implies
// anything about the other.
TS_NAMED_AS_TEXT(PDFTrappingDefined);
TS_NAMED_AS_TEXT(PlacedGraphicHasOveriddenProfile);
TS_NAMED_AS_TEXT(PlacedPDFHasTransparentElements);
TS_NAMED_AS_TEXT(PrintoutSuppressed);
// The DEFUNCT ending is part of the text. A search for "ProductionDatePassed" gets null, because a
// search that stops at this row still fails the equality test.
TS_NAMED_AS_TEXT(ProductionDatePassedDEFUNCT);
TS_NAMED_AS_TEXT(SoftMaskUsedOnImage);
TS_NAMED_AS_TEXT(TTFontLicensingError);
TS_NAMED_AS_TEXT(TextBoxOverflowed);
TS_NAMED_AS_TEXT(TransparencyAppliedToObject);
TS_NAMED_AS_TEXT(TransparencyAppliedToTextFrame);
TS_NAMED_AS_TEXT(TransparencyBlendSpaceSetToCMYK);
TS_NAMED_AS_TEXT(TransparencyBlendSpaceSetToRGB);
TS_NAMED_AS_TEXT(TransparencyFlattenerWillCauseTextToBeConvertedToOutlines);
TS_NAMED_AS_TEXT(TransparencyOnPageButIsDisabledOnPage);
TS_NAMED_AS_TEXT(TransparencyOnPageFlattenedUsingGlobalFlattener);
TS_NAMED_AS_TEXT(TransparencyOnPageFlattenedUsingSpreadFlattener);
TS_NAMED_AS_TEXT(TransparentObjectsOverlapTextFrame);
TS_NAMED_AS_TEXT(TypeAreaWarning);
TS_NAMED_AS_TEXT(UnexpectedBleedWarning);
TS_NAMED_AS_TEXT(WorkingSpaceProfileCorrupt);
// Built by the default constructor and not by the macro, so its text is not its own name. It has
// no row in kIdentifiers, so AllCheckIdentifiers doesn't list it and FindCheckIdentifier can't
// return a pointer to it, not even for the text "EmptyIdentifier". It is the one constant in this
// namespace without a row.
const ustring EmptyIdentifier;
} // namespace checkid

namespace recordkey {
// These constants have a namespace of their own, which lets short everyday words such as type,
// value and page serve as names without clashing with names elsewhere. Code outside the namespace
// must write recordkey:: before them. They have no group and no lookup by text here, just the list
// in kRecordKeys.
TS_NAMED_AS_TEXT(checks);
TS_NAMED_AS_TEXT(sev);
TS_NAMED_AS_TEXT(fix);
TS_NAMED_AS_TEXT(P);
TS_NAMED_AS_TEXT(PV);
TS_NAMED_AS_TEXT(precision);
TS_NAMED_AS_TEXT(restrictions);
TS_NAMED_AS_TEXT(all);
TS_NAMED_AS_TEXT(notset);
TS_NAMED_AS_TEXT(ignore);
TS_NAMED_AS_TEXT(note);
TS_NAMED_AS_TEXT(warn);
TS_NAMED_AS_TEXT(fault);
TS_NAMED_AS_TEXT(dynamic);
TS_NAMED_AS_TEXT(parameter);
TS_NAMED_AS_TEXT(parameterNotSet);
TS_NAMED_AS_TEXT(type);
TS_NAMED_AS_TEXT(boolean);
TS_NAMED_AS_TEXT(limitsLow);
TS_NAMED_AS_TEXT(limitsHigh);
TS_NAMED_AS_TEXT(stringParameter);
TS_NAMED_AS_TEXT(combiningParameterLow);
TS_NAMED_AS_TEXT(singleText);
TS_NAMED_AS_TEXT(multiTextHeader);
TS_NAMED_AS_TEXT(multiTextItem);
// Underscored names such as min_sev and always_fix stand among camel-case ones such as limitsLow
// and multiTextItem. As the name is also the text, bringing them into one style would alter the
// keys themselves: minSev would produce the key "minSev", which doesn't equal "min_sev".
TS_NAMED_AS_TEXT(min_sev);
TS_NAMED_AS_TEXT(always_fix);
TS_NAMED_AS_TEXT(fixable);
TS_NAMED_AS_TEXT(defaults);
// From here to StyleSpotAsProcess the text is written by hand, because it contains a slash, which
// a C++ name can't hold, and the macro can only produce text that is also a valid name. Name and
// text can therefore differ, and a rename leaves the text unchanged. The two folder texts end in a
// slash, so a file name can be appended directly, whereas the Style paths below have none at the
// end.
const ustring StandardsFolder("Standards/");
const ustring PDFXFolder("PDFX/");
// The %1 is stored as part of the text, so what the constant and the kRecordKeys list give out is
// a pattern and not a finished path. Whoever uses it has to put a value in place of %1 first: with
// 14 it becomes "PDFLevel/PDF14".
const ustring PDFLevelPath("PDFLevel/PDF%1");
const ustring StyleHiFi("Style/HiFi");
const ustring StyleMono("Style/Mono");
const ustring StyleMultiSpot("Style/MultiSpot");
const ustring StyleProcess("Style/Process");
const ustring StyleSpot("Style/Spot");
const ustring StyleSpotAsProcess("Style/SpotAsProcess");
TS_NAMED_AS_TEXT(standards_type);
TS_NAMED_AS_TEXT(destinations);
TS_NAMED_AS_TEXT(destination);
TS_NAMED_AS_TEXT(publisher);
TS_NAMED_AS_TEXT(publication);
TS_NAMED_AS_TEXT(section);
TS_NAMED_AS_TEXT(country);
TS_NAMED_AS_TEXT(colour);
TS_NAMED_AS_TEXT(colourName);
TS_NAMED_AS_TEXT(colourMakeup);
TS_NAMED_AS_TEXT(namedSize);
TS_NAMED_AS_TEXT(width);
TS_NAMED_AS_TEXT(depth);
TS_NAMED_AS_TEXT(columns);
TS_NAMED_AS_TEXT(bleed);
TS_NAMED_AS_TEXT(style);
TS_NAMED_AS_TEXT(userFields);
TS_NAMED_AS_TEXT(identifier);
TS_NAMED_AS_TEXT(dtkey);
// The word operator is reserved in C++ and can't name a variable, so the constant has a trailing
// underscore and its text is given separately. Passing operator_ through the macro would produce
// the key "operator_", which differs from the "operator" wanted here.
const ustring operator_("operator");
TS_NAMED_AS_TEXT(local);
TS_NAMED_AS_TEXT(active);
TS_NAMED_AS_TEXT(exported);
TS_NAMED_AS_TEXT(format);
TS_NAMED_AS_TEXT(psformat);
TS_NAMED_AS_TEXT(required);
TS_NAMED_AS_TEXT(shared);
TS_NAMED_AS_TEXT(ro);
TS_NAMED_AS_TEXT(mvs);
TS_NAMED_AS_TEXT(printerMarkOffset);
TS_NAMED_AS_TEXT(printerMarkSize);
TS_NAMED_AS_TEXT(requires2DPSFiles);
TS_NAMED_AS_TEXT(title);
TS_NAMED_AS_TEXT(typeIndent);
TS_NAMED_AS_TEXT(value);
TS_NAMED_AS_TEXT(userUnits);
// This key and the five below it up to spot_as_process have path counterparts above, but neither
// text can be made from the other by adding or removing "Style/". The key here is "hifi" while
// StyleHiFi holds "Style/HiFi", and spot_as_process goes with "Style/SpotAsProcess". Nothing in
// the tables links the pairs, so a new style needs both constants and both rows added by hand.
TS_NAMED_AS_TEXT(hifi);
TS_NAMED_AS_TEXT(mono);
TS_NAMED_AS_TEXT(multispot);
TS_NAMED_AS_TEXT(process);
TS_NAMED_AS_TEXT(spot);
TS_NAMED_AS_TEXT(spot_as_process);
TS_NAMED_AS_TEXT(problems);
TS_NAMED_AS_TEXT(desc);
TS_NAMED_AS_TEXT(structure);
TS_NAMED_AS_TEXT(pageItems);
TS_NAMED_AS_TEXT(pageItem);
TS_NAMED_AS_TEXT(page);
TS_NAMED_AS_TEXT(colours);
TS_NAMED_AS_TEXT(colourspace);
TS_NAMED_AS_TEXT(colourspaces);
TS_NAMED_AS_TEXT(font);
TS_NAMED_AS_TEXT(fonts);
TS_NAMED_AS_TEXT(id);
TS_NAMED_AS_TEXT(img);
TS_NAMED_AS_TEXT(txt);
TS_NAMED_AS_TEXT(vec);
TS_NAMED_AS_TEXT(m);
TS_NAMED_AS_TEXT(v);
TS_NAMED_AS_TEXT(assoc);
TS_NAMED_AS_TEXT(info);
TS_NAMED_AS_TEXT(sub);
} // namespace recordkey

#undef TS_NAMED_AS_TEXT

namespace {

using G = CheckIdentifierGroup;

// One row for each named check identifier, pairing the address of the constant with its group: 23
// settings, 5 closing results, 198 check problems, 56 model problems, 1 application problem and 39
// named by no code, 322 rows in all. Holding addresses means the rows don't copy text that may not
// have been constructed yet. The compiler doesn't notice a constant without a row; such a name
// would be missing from the list and its text would not be found. Add the definition and the row
// together, and list each constant once, since with two rows the lookup could return either one.
const CheckIdentifierEntry kIdentifiers[] = {
    {&checkid::Setting_BitmapDownsample, G::kSettings},
    {&checkid::Setting_ContoneDownsample, G::kSettings},
    {&checkid::Setting_ControlStrip, G::kSettings},
    {&checkid::Setting_ConversionOfPureVectorColors, G::kSettings},
    {&checkid::Setting_ConversionRenderingIntent, G::kSettings},
    {&checkid::Setting_DownsampleMethodBitmap, G::kSettings},
    {&checkid::Setting_DownsampleMethodContone, G::kSettings},
    {&checkid::Setting_GrayscaleProfile, G::kSettings},
    {&checkid::Setting_LayoutColorMismatchPolicy, G::kSettings},
    {&checkid::Setting_LayoutColorSpacePolicy, G::kSettings},
    {&checkid::Setting_LocalOutputProfiles, G::kSettings},
    {&checkid::Setting_MaxScalingAllowed, G::kSettings},
    {&checkid::Setting_MinimumBleed, G::kSettings},
    {&checkid::Setting_OptimumBleed, G::kSettings},
    {&checkid::Setting_OverrideDestinationProfiles, G::kSettings},
    {&checkid::Setting_PDFVersion, G::kSettings},
    {&checkid::Setting_PDFXVersion, G::kSettings},
    {&checkid::Setting_PrinterMarks, G::kSettings},
    {&checkid::Setting_ProcessProfile, G::kSettings},
    {&checkid::Setting_Standard, G::kSettings},
    {&checkid::Setting_TACSampleSize, G::kSettings},
    {&checkid::Setting_TrimSize, G::kSettings},
    {&checkid::Setting_WorkingSpaceProfiles, G::kSettings},
    {&checkid::NoWorries, G::kClosingResults},
    {&checkid::CorvalenDisclaimer, G::kClosingResults},
    {&checkid::FixesRequired, G::kClosingResults},
    {&checkid::NeedsSoftProof, G::kClosingResults},
    {&checkid::MonitorCalibration, G::kClosingResults},
    {&checkid::Actions, G::kCheckProblems},
    {&checkid::AlternatePresentations, G::kCheckProblems},
    {&checkid::AmbiguousSpotName, G::kCheckProblems},
    {&checkid::Annotations, G::kCheckProblems},
    {&checkid::Base14FontNotEmbedded, G::kCheckProblems},
    {&checkid::BlackGenerationSet, G::kCheckProblems},
    {&checkid::BlackNotUsed, G::kCheckProblems},
    {&checkid::BlackTextKnockout, G::kCheckProblems},
    {&checkid::BlackUsed, G::kCheckProblems},
    {&checkid::BlackVectorKnockout, G::kCheckProblems},
    {&checkid::CIDType0FontUsed, G::kCheckProblems},
    {&checkid::CIDType2FontUsed, G::kCheckProblems},
    {&checkid::CMYKBlackUsedInGrayscale, G::kCheckProblems},
    {&checkid::CalGrayColourSpaceUsed, G::kCheckProblems},
    {&checkid::CalRGBColourSpaceUsed, G::kCheckProblems},
    {&checkid::CanSendIncompleteDetails, G::kCheckProblems},
    {&checkid::CanSendNoDestination, G::kCheckProblems},
    {&checkid::ColorNotSpotAs, G::kCheckProblems},
    {&checkid::ColourNotUsed, G::kCheckProblems},
    {&checkid::ColourUsed, G::kCheckProblems},
    {&checkid::CompressedMetaDataDetected, G::kCheckProblems},
    {&checkid::ContainsASCIICompression, G::kCheckProblems},
    {&checkid::ContainsEmptyPages, G::kCheckProblems},
    {&checkid::ContainsJBIG2Compression, G::kCheckProblems},
    {&checkid::ContainsJPEG2000Compression, G::kCheckProblems},
    {&checkid::ContainsLZWCompression, G::kCheckProblems},
    {&checkid::ContainsRawStreams, G::kCheckProblems},
    {&checkid::CourierUsed, G::kCheckProblems},
    {&checkid::CustomProfileSpecified, G::kCheckProblems},
    {&checkid::CustomScreen, G::kCheckProblems},
    {&checkid::CustomTransfer, G::kCheckProblems},
    {&checkid::DestinationProfileCorrupt, G::kCheckProblems},
    {&checkid::DestinationProfileNotFound, G::kCheckProblems},
    {&checkid::DestinationSettingsConflict, G::kCheckProblems},
    {&checkid::DeviceCMYKImageWithNoOutputIntent, G::kCheckProblems},
    {&checkid::DeviceCMYKUsedInGrayscale, G::kCheckProblems},
    {&checkid::DeviceCMYKVectorWithNoOutputIntent, G::kCheckProblems},
    {&checkid::DeviceGrayUsedInCMYKJobs, G::kCheckProblems},
    {&checkid::DeviceGrayWithNoOutputIntent, G::kCheckProblems},
    {&checkid::DeviceNColourSpaceUsed, G::kCheckProblems},
    {&checkid::DeviceRGBColourSpaceUsed, G::kCheckProblems},
    {&checkid::DoesNotMatchStandard, G::kCheckProblems},
    {&checkid::DoublePageSpread, G::kCheckProblems},
    {&checkid::EmbeddedFiles, G::kCheckProblems},
    {&checkid::EmbeddedPostScript, G::kCheckProblems},
    {&checkid::EmptyBleedArea, G::kCheckProblems},
    {&checkid::EmptyCreator, G::kCheckProblems},
    {&checkid::EmptyProducer, G::kCheckProblems},
    {&checkid::FloatLR, G::kCheckProblems},
    {&checkid::FloatTB, G::kCheckProblems},
    {&checkid::FontAddedForPrinterMarks, G::kCheckProblems},
    {&checkid::FontNotEmbedded, G::kCheckProblems},
    {&checkid::FontNotSubset, G::kCheckProblems},
    {&checkid::FontSubset, G::kCheckProblems},
    {&checkid::FontWidthsArrayNotInSync, G::kCheckProblems},
    {&checkid::FormFields, G::kCheckProblems},
    {&checkid::GWG2005InvalidAnnotations, G::kCheckProblems},
    {&checkid::GreyTextOverprint, G::kCheckProblems},
    {&checkid::GreyVectorOverprint, G::kCheckProblems},
    {&checkid::Hairline, G::kCheckProblems},
    {&checkid::HalftonePhaseSet, G::kCheckProblems},
    {&checkid::HasUnequalPageSizes, G::kCheckProblems},
    {&checkid::ICCBasedCMYKImage, G::kCheckProblems},
    {&checkid::ICCBasedCMYKVector, G::kCheckProblems},
    {&checkid::ICCBasedGrayUsed, G::kCheckProblems},
    {&checkid::ICCBasedRGBUsed, G::kCheckProblems},
    {&checkid::IllegalFilename, G::kCheckProblems},
    {&checkid::ImageCMYK16Bits, G::kCheckProblems},
    {&checkid::ImageColorNotSpotAs, G::kCheckProblems},
    {&checkid::ImageGray16Bits, G::kCheckProblems},
    {&checkid::ImageGrayOverprint, G::kCheckProblems},
    {&checkid::ImageJPEGEncoded, G::kCheckProblems},
    {&checkid::ImageLABLowBits, G::kCheckProblems},
    {&checkid::ImageNonPropScaled, G::kCheckProblems},
    {&checkid::ImageNotJPEGEncoded, G::kCheckProblems},
    {&checkid::ImageRotated, G::kCheckProblems},
    {&checkid::ImageSkewed, G::kCheckProblems},
    {&checkid::ImageWithMask, G::kCheckProblems},
    {&checkid::IncorrectBleedBox, G::kCheckProblems},
    {&checkid::IndexedColourSpaceUsed, G::kCheckProblems},
    {&checkid::InkWeightShadow, G::kCheckProblems},
    {&checkid::InkWeightTAC, G::kCheckProblems},
    {&checkid::InvalidXMP, G::kCheckProblems},
    {&checkid::JavaScripts, G::kCheckProblems},
    {&checkid::LabColourSpaceUsed, G::kCheckProblems},
    {&checkid::LayersInPDF, G::kCheckProblems},
    {&checkid::LightTextOverprint, G::kCheckProblems},
    {&checkid::LightVectorOverprint, G::kCheckProblems},
    {&checkid::LocalOutputProfileCorrupt, G::kCheckProblems},
    {&checkid::LocalOutputProfileNotFound, G::kCheckProblems},
    {&checkid::LowInkComposite, G::kCheckProblems},
    {&checkid::LowInkEachPlate, G::kCheckProblems},
    {&checkid::MMType1FontUsed, G::kCheckProblems},
    {&checkid::MaravelICCMustBeUsedToHardProof, G::kCheckProblems},
    {&checkid::MaravelICCMustBeUsedToHardProofVerified, G::kCheckProblems},
    {&checkid::MaravelICCMustBeUsedToProof, G::kCheckProblems},
    {&checkid::MatchesStandard, G::kCheckProblems},
    {&checkid::MaxBlackOnText, G::kCheckProblems},
    {&checkid::MaxBlackOnVector, G::kCheckProblems},
    {&checkid::MaxFlatness, G::kCheckProblems},
    {&checkid::MaxNonBlackPlates, G::kCheckProblems},
    {&checkid::MaxPlates, G::kCheckProblems},
    {&checkid::MaxSpotsUsed, G::kCheckProblems},
    {&checkid::MinFlatness, G::kCheckProblems},
    {&checkid::MinNonBlackPlates, G::kCheckProblems},
    {&checkid::MinPlates, G::kCheckProblems},
    {&checkid::MinSpotsUsed, G::kCheckProblems},
    {&checkid::MinTextSizeFor1PlateKnockout, G::kCheckProblems},
    {&checkid::MinTextSizeFor2PlateKnockout, G::kCheckProblems},
    {&checkid::MinTextSizeForWhiteKnockout, G::kCheckProblems},
    {&checkid::MissingTrailerID, G::kCheckProblems},
    {&checkid::NChannelDeviceNColourSpaceUsed, G::kCheckProblems},
    {&checkid::NoDestination, G::kCheckProblems},
    {&checkid::NoFontsOrVectorUsed, G::kCheckProblems},
    {&checkid::NonSubsettedCIDFontUsed, G::kCheckProblems},
    {&checkid::OPIDetected, G::kCheckProblems},
    {&checkid::ObjectLevelCompression, G::kCheckProblems},
    {&checkid::ObjectsOffPage, G::kCheckProblems},
    {&checkid::OpenTypeFontUsed, G::kCheckProblems},
    {&checkid::OutOfPrintArea, G::kCheckProblems},
    {&checkid::OverprintModeSetToOne, G::kCheckProblems},
    {&checkid::OverprintModeSetToZero, G::kCheckProblems},
    {&checkid::PDFCreationDateAbsent, G::kCheckProblems},
    {&checkid::PDFFileSize, G::kCheckProblems},
    {&checkid::PDFHasSecurity, G::kCheckProblems},
    {&checkid::PDFLibFailed, G::kCheckProblems},
    {&checkid::PDFModificationDateAbsent, G::kCheckProblems},
    {&checkid::PDFMultiPage, G::kCheckProblems},
    {&checkid::PDFNotTrapped, G::kCheckProblems},
    {&checkid::PDFRotated, G::kCheckProblems},
    {&checkid::PDFTitleAbsent, G::kCheckProblems},
    {&checkid::PDFTrapped, G::kCheckProblems},
    {&checkid::PDFTrappingNotDefined, G::kCheckProblems},
    {&checkid::PDFVersionTooHigh, G::kCheckProblems},
    {&checkid::PDFVersionTooLow, G::kCheckProblems},
    {&checkid::PDFWriter, G::kCheckProblems},
    {&checkid::PDFXOutputIntentDoesNotMatchCustomProfile, G::kCheckProblems},
    {&checkid::PDFXOutputIntentIsNotICCBased, G::kCheckProblems},
    {&checkid::PDFXOutputIntentIsNotSpecified, G::kCheckProblems},
    {&checkid::PDFXOutputIntentIsSpecified, G::kCheckProblems},
    {&checkid::PDFXOutputIntentNotRecommendedICCProfile, G::kCheckProblems},
    {&checkid::PDFXVersionKeyDoesNotMatch, G::kCheckProblems},
    {&checkid::PDFXVersionKeyMatches, G::kCheckProblems},
    {&checkid::PageScalingSpecified, G::kCheckProblems},
    {&checkid::PatternColourSpaceUsed, G::kCheckProblems},
    {&checkid::PreSeparatedPages, G::kCheckProblems},
    {&checkid::PrinterMarksDetected, G::kCheckProblems},
    {&checkid::PrinterMarksNotSet, G::kCheckProblems},
    {&checkid::PrintingAlternates, G::kCheckProblems},
    {&checkid::ProfileNotSpecified, G::kCheckProblems},
    {&checkid::ProfileNotSuitableForProofing, G::kCheckProblems},
    {&checkid::ProfileSuitableForProofing, G::kCheckProblems},
    {&checkid::ReferenceXObjects, G::kCheckProblems},
    {&checkid::RegistrationUsed, G::kCheckProblems},
    {&checkid::RenderingIntentPresent, G::kCheckProblems},
    {&checkid::ResTooHighBitmap, G::kCheckProblems},
    {&checkid::ResTooHighContone, G::kCheckProblems},
    {&checkid::ResTooLowBitmap, G::kCheckProblems},
    {&checkid::ResTooLowContone, G::kCheckProblems},
    {&checkid::ResTooLowImageSizeLimit, G::kCheckProblems},
    {&checkid::RichBlackDetected, G::kCheckProblems},
    {&checkid::RunDatePassed, G::kCheckProblems},
    {&checkid::ScreenedLineTooSmall, G::kCheckProblems},
    {&checkid::ScreenedTextTooSmall, G::kCheckProblems},
    {&checkid::SeparatedLineTooSmall, G::kCheckProblems},
    {&checkid::SeparatedTextTooSmall, G::kCheckProblems},
    {&checkid::SeparationImagesCustom, G::kCheckProblems},
    {&checkid::ShadingUsed, G::kCheckProblems},
    {&checkid::SilentProfileCorrupt, G::kCheckProblems},
    {&checkid::SilentProfileNotFound, G::kCheckProblems},
    {&checkid::SolidLineTooSmall, G::kCheckProblems},
    {&checkid::SolidTextTooSmall, G::kCheckProblems},
    {&checkid::SpotAlternateNotDevice, G::kCheckProblems},
    {&checkid::SpotNoneUsed, G::kCheckProblems},
    {&checkid::SpotWithSameAlternateDiffName, G::kCheckProblems},
    {&checkid::SpotWithSameNameDiffAlternate, G::kCheckProblems},
    {&checkid::StreamsReferringToExternalFiles, G::kCheckProblems},
    {&checkid::StrokedText, G::kCheckProblems},
    {&checkid::TACCouldntRenderPage, G::kCheckProblems},
    {&checkid::TextInkWeight, G::kCheckProblems},
    {&checkid::TextNonPropScaled, G::kCheckProblems},
    {&checkid::TextUseUndefinedGlyph, G::kCheckProblems},
    {&checkid::TooManyImages, G::kCheckProblems},
    {&checkid::TooManyPointsOnPath, G::kCheckProblems},
    {&checkid::Transparency, G::kCheckProblems},
    {&checkid::TrueTypeFontUsed, G::kCheckProblems},
    {&checkid::Type1FontUsed, G::kCheckProblems},
    {&checkid::Type3BitmapFontUsed, G::kCheckProblems},
    {&checkid::Type3FontUsed, G::kCheckProblems},
    {&checkid::TypeAreaSpecified, G::kCheckProblems},
    {&checkid::UnderColourRemovalSet, G::kCheckProblems},
    {&checkid::UnknownFontTypeUsed, G::kCheckProblems},
    {&checkid::UnknownObjects, G::kCheckProblems},
    {&checkid::UsesRGBBlendingColourspace, G::kCheckProblems},
    {&checkid::ViewerPreferences, G::kCheckProblems},
    {&checkid::WhiteTextOverprint, G::kCheckProblems},
    {&checkid::WhiteVectorOverprint, G::kCheckProblems},
    {&checkid::WorkingSpaceProfileNotFound, G::kCheckProblems},
    {&checkid::ArtBoxDetected, G::kModelProblems},
    {&checkid::BitmapFontUsedInLayout, G::kModelProblems},
    {&checkid::BleedBoxDetected, G::kModelProblems},
    {&checkid::CIDFontUsedInLayout, G::kModelProblems},
    {&checkid::CropBoxDetected, G::kModelProblems},
    {&checkid::CropBoxIncorrect, G::kModelProblems},
    {&checkid::FontStatusFauxed, G::kModelProblems},
    {&checkid::FontStatusNotAvailable, G::kModelProblems},
    {&checkid::FontStatusSubstituted, G::kModelProblems},
    {&checkid::IncorrectTrimBox, G::kModelProblems},
    {&checkid::MediaLargerThanRequired, G::kModelProblems},
    {&checkid::MediaSmallerThanRequired, G::kModelProblems},
    {&checkid::MediaTooSmall, G::kModelProblems},
    {&checkid::MissingBleedBox, G::kModelProblems},
    {&checkid::MissingTrimBox, G::kModelProblems},
    {&checkid::OpenTypeCFFFontUsedInLayout, G::kModelProblems},
    {&checkid::OpenTypeCIDFontUsedInLayout, G::kModelProblems},
    {&checkid::OpenTypeTrueTypeFontUsedInLayout, G::kModelProblems},
    {&checkid::PlacedCMYKGraphicDoesNotHaveAProfile, G::kModelProblems},
    {&checkid::PlacedCMYKGraphicProfileDoesNotMatchCustom, G::kModelProblems},
    {&checkid::PlacedCMYKGraphicProfileMatchesCustom, G::kModelProblems},
    {&checkid::PlacedCMYKPhotoshopEPSDoesNotHavePSCM, G::kModelProblems},
    {&checkid::PlacedCMYKPhotoshopEPSHasPSCM, G::kModelProblems},
    {&checkid::PlacedGraphicContainsSpots, G::kModelProblems},
    {&checkid::PlacedGraphicFormatIsUnsupported, G::kModelProblems},
    {&checkid::PlacedGraphicIsBMPFormat, G::kModelProblems},
    {&checkid::PlacedGraphicIsCMYK, G::kModelProblems},
    {&checkid::PlacedGraphicIsDCS1Format, G::kModelProblems},
    {&checkid::PlacedGraphicIsDCS2MultiFormat, G::kModelProblems},
    {&checkid::PlacedGraphicIsDCS2SingleFormat, G::kModelProblems},
    {&checkid::PlacedGraphicIsGenericEPSFormat, G::kModelProblems},
    {&checkid::PlacedGraphicIsGenericPDFFormat, G::kModelProblems},
    {&checkid::PlacedGraphicIsGrayscale, G::kModelProblems},
    {&checkid::PlacedGraphicIsJPEGCompressed, G::kModelProblems},
    {&checkid::PlacedGraphicIsJPEGFormat, G::kModelProblems},
    {&checkid::PlacedGraphicIsLab, G::kModelProblems},
    {&checkid::PlacedGraphicIsPhotoshopEPSFormat, G::kModelProblems},
    {&checkid::PlacedGraphicIsPhotoshopNativeFormat, G::kModelProblems},
    {&checkid::PlacedGraphicIsRGB, G::kModelProblems},
    {&checkid::PlacedGraphicIsTIFFFormat, G::kModelProblems},
    {&checkid::PlacedGraphicMissing, G::kModelProblems},
    {&checkid::PlacedGrayPhotoshopEPSDoesNotHavePSCM, G::kModelProblems},
    {&checkid::PlacedGrayPhotoshopEPSHasPSCM, G::kModelProblems},
    {&checkid::PlacedGrayscaleGraphicDoesNotHaveAProfile, G::kModelProblems},
    {&checkid::PlacedImageResTooHighBitmap, G::kModelProblems},
    {&checkid::PlacedImageResTooHighContone, G::kModelProblems},
    {&checkid::PlacedImageResTooLowBitmap, G::kModelProblems},
    {&checkid::PlacedImageResTooLowContone, G::kModelProblems},
    {&checkid::PlacedRGBGraphicDoesNotHaveAProfile, G::kModelProblems},
    {&checkid::PlacedRGBPhotoshopEPSDoesNotHavePSCM, G::kModelProblems},
    {&checkid::PlacedRGBPhotoshopEPSHasPSCM, G::kModelProblems},
    {&checkid::TrimBoxDetected, G::kModelProblems},
    {&checkid::TrueTypeFontUsedInLayout, G::kModelProblems},
    {&checkid::Type1FontUsedInLayout, G::kModelProblems},
    {&checkid::UnknownFontTypeUsedInLayout, G::kModelProblems},
    {&checkid::WrongPluginVersion, G::kModelProblems},
    {&checkid::NoPDFCreated, G::kApplicationProblem},
    {&checkid::BlendModeTransparencyAppliedToObject, G::kNamedByNoCode},
    {&checkid::CheckPrinterMarksWarning, G::kNamedByNoCode},
    {&checkid::DCSGraphicHasMissingPlates, G::kNamedByNoCode},
    {&checkid::DCSGraphicInNonDCS, G::kNamedByNoCode},
    {&checkid::DCSGraphicInPDF, G::kNamedByNoCode},
    {&checkid::DropShadowTransparencyAppliedToObject, G::kNamedByNoCode},
    {&checkid::FeatherTransparencyAppliedToObject, G::kNamedByNoCode},
    {&checkid::JobEnlargedH, G::kNamedByNoCode},
    {&checkid::JobEnlargedV, G::kNamedByNoCode},
    {&checkid::JobReducedH, G::kNamedByNoCode},
    {&checkid::JobReducedV, G::kNamedByNoCode},
    {&checkid::LogFileCreated, G::kNamedByNoCode},
    {&checkid::MVImageExpiredError, G::kNamedByNoCode},
    {&checkid::MetaDataDetected, G::kNamedByNoCode},
    {&checkid::MissingPSFontError, G::kNamedByNoCode},
    {&checkid::NonStandardTransparencyEffectAppliedToObject, G::kNamedByNoCode},
    {&checkid::OpacityTransparencyAppliedToObject, G::kNamedByNoCode},
    {&checkid::PDFForICCHasEncrypedComments, G::kNamedByNoCode},
    {&checkid::PDFLibRequiredPassword, G::kNamedByNoCode},
    {&checkid::PDFTrappingDefined, G::kNamedByNoCode},
    {&checkid::PlacedGraphicHasOveriddenProfile, G::kNamedByNoCode},
    {&checkid::PlacedPDFHasTransparentElements, G::kNamedByNoCode},
    {&checkid::PrintoutSuppressed, G::kNamedByNoCode},
    {&checkid::ProductionDatePassedDEFUNCT, G::kNamedByNoCode},
    {&checkid::SoftMaskUsedOnImage, G::kNamedByNoCode},
    {&checkid::TTFontLicensingError, G::kNamedByNoCode},
    {&checkid::TextBoxOverflowed, G::kNamedByNoCode},
    {&checkid::TransparencyAppliedToObject, G::kNamedByNoCode},
    {&checkid::TransparencyAppliedToTextFrame, G::kNamedByNoCode},
    {&checkid::TransparencyBlendSpaceSetToCMYK, G::kNamedByNoCode},
    {&checkid::TransparencyBlendSpaceSetToRGB, G::kNamedByNoCode},
    {&checkid::TransparencyFlattenerWillCauseTextToBeConvertedToOutlines, G::kNamedByNoCode},
    {&checkid::TransparencyOnPageButIsDisabledOnPage, G::kNamedByNoCode},
    {&checkid::TransparencyOnPageFlattenedUsingGlobalFlattener, G::kNamedByNoCode},
    {&checkid::TransparencyOnPageFlattenedUsingSpreadFlattener, G::kNamedByNoCode},
    {&checkid::TransparentObjectsOverlapTextFrame, G::kNamedByNoCode},
    {&checkid::TypeAreaWarning, G::kNamedByNoCode},
    {&checkid::UnexpectedBleedWarning, G::kNamedByNoCode},
    {&checkid::WorkingSpaceProfileCorrupt, G::kNamedByNoCode},
};

// The addresses of the 100 record keys, in the order of their definitions. As above, a key that is
// defined but not added here still works where code names it directly, yet goes missing for code
// that walks the list. The second const makes the pointers themselves fixed, so a row can't be
// redirected to another key while the program runs. Some rows point to texts that differ from the
// constant's name, such as "Standards/" for StandardsFolder, so read the text through the pointer
// and don't assume it matches.
const ustring* const kRecordKeys[] = {
    &recordkey::checks,
    &recordkey::sev,
    &recordkey::fix,
    &recordkey::P,
    &recordkey::PV,
    &recordkey::precision,
    &recordkey::restrictions,
    &recordkey::all,
    &recordkey::notset,
    &recordkey::ignore,
    &recordkey::note,
    &recordkey::warn,
    &recordkey::fault,
    &recordkey::dynamic,
    &recordkey::parameter,
    &recordkey::parameterNotSet,
    &recordkey::type,
    &recordkey::boolean,
    &recordkey::limitsLow,
    &recordkey::limitsHigh,
    &recordkey::stringParameter,
    &recordkey::combiningParameterLow,
    &recordkey::singleText,
    &recordkey::multiTextHeader,
    &recordkey::multiTextItem,
    &recordkey::min_sev,
    &recordkey::always_fix,
    &recordkey::fixable,
    &recordkey::defaults,
    &recordkey::StandardsFolder,
    &recordkey::PDFXFolder,
    &recordkey::PDFLevelPath,
    &recordkey::StyleHiFi,
    &recordkey::StyleMono,
    &recordkey::StyleMultiSpot,
    &recordkey::StyleProcess,
    &recordkey::StyleSpot,
    &recordkey::StyleSpotAsProcess,
    &recordkey::standards_type,
    &recordkey::destinations,
    &recordkey::destination,
    &recordkey::publisher,
    &recordkey::publication,
    &recordkey::section,
    &recordkey::country,
    &recordkey::colour,
    &recordkey::colourName,
    &recordkey::colourMakeup,
    &recordkey::namedSize,
    &recordkey::width,
    &recordkey::depth,
    &recordkey::columns,
    &recordkey::bleed,
    &recordkey::style,
    &recordkey::userFields,
    &recordkey::identifier,
    &recordkey::dtkey,
    &recordkey::operator_,
    &recordkey::local,
    &recordkey::active,
    &recordkey::exported,
    &recordkey::format,
    &recordkey::psformat,
    &recordkey::required,
    &recordkey::shared,
    &recordkey::ro,
    &recordkey::mvs,
    &recordkey::printerMarkOffset,
    &recordkey::printerMarkSize,
    &recordkey::requires2DPSFiles,
    &recordkey::title,
    &recordkey::typeIndent,
    &recordkey::value,
    &recordkey::userUnits,
    &recordkey::hifi,
    &recordkey::mono,
    &recordkey::multispot,
    &recordkey::process,
    &recordkey::spot,
    &recordkey::spot_as_process,
    &recordkey::problems,
    &recordkey::desc,
    &recordkey::structure,
    &recordkey::pageItems,
    &recordkey::pageItem,
    &recordkey::page,
    &recordkey::colours,
    &recordkey::colourspace,
    &recordkey::colourspaces,
    &recordkey::font,
    &recordkey::fonts,
    &recordkey::id,
    &recordkey::img,
    &recordkey::txt,
    &recordkey::vec,
    &recordkey::m,
    &recordkey::v,
    &recordkey::assoc,
    &recordkey::info,
    &recordkey::sub,
};

} // namespace

// Gives a view of the table and not a copy. The array has static storage, so the span and pointers
// to its rows stay usable for as long as the program runs, and the caller has nothing to free.
// Rows come in table order, group after group, not sorted by text. The span itself can be taken at
// any time, but reading text through its rows has to wait until the constants have been
// constructed.
std::span<const CheckIdentifierEntry> AllCheckIdentifiers() {
    // The conversion from array to span takes the number of rows from the array's type, which in
    // turn comes from the initialiser. Adding or removing a row therefore needs no count to be
    // updated here.
    return kIdentifiers;
}

// The element type is a const pointer because the array's elements are const; a span of plain
// const ustring* would not accept this array. Every element is the address of a constant defined
// above, so a caller can follow the pointers without testing for null. The order is that of the
// definitions.
std::span<const ustring* const> AllRecordKeys() {
    return kRecordKeys;
}

// Returns the row whose identifier text equals the argument exactly, or null if there is none. The
// result points into kIdentifiers itself, so it stays valid for the life of the program, must not
// be deleted, and can be compared by address with rows from AllCheckIdentifiers. The text is only
// read during the call, so the caller may discard it afterwards. Record keys are not searched:
// "checks" gives null although recordkey::checks exists. Callers must handle null, for instance
// when the text comes from a file that uses other names.
const CheckIdentifierEntry* FindCheckIdentifier(std::string_view text) {
    // Sorted once on first use (after static initialisation), then searched
    // by halving.
    static const std::vector<const CheckIdentifierEntry*> sorted = [] {
        // Collects pointers to rows and not copies, so sorting rearranges only this index and
        // leaves the table in the order that AllCheckIdentifiers shows. If memory runs out while
        // the vector grows, the exception leaves the static variable uninitialised and the next
        // call starts again. When several threads arrive for the first time together, the language
        // lets one build the index while the others wait; after that the vector is const and is
        // only read.
        std::vector<const CheckIdentifierEntry*> entries;
        // The loop variable has to stay a reference. With a copy, the address pushed below would
        // be that of a local object that is gone after each pass, and the index would be full of
        // dangling pointers instead of pointers into kIdentifiers.
        for (const CheckIdentifierEntry& entry : kIdentifiers)
            entries.push_back(&entry);
        // The comparison has to be passed in, because sorting the pointers by themselves would
        // order them by address, that is, by table position, and a search by text would then miss
        // names. The sort doesn't preserve the order of equal items, which makes no difference
        // here: the texts are the names of distinct constants in one namespace, so no two are
        // equal as long as no row is repeated.
        std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
            // The less-than must be strict, as std::sort requires; with <= an item would count as
            // smaller than itself and the behaviour would be undefined. This line reads the text
            // of the constants, which is why the first call can't come from another file's static
            // initialiser that may run before them: the order found then would be kept for good.
            return a->identifier->view() < b->identifier->view();
        });
        // The finished vector becomes the static const object above, so later calls skip the whole
        // lambda and go straight to the search.
        return entries;
    }();
    // Finds the first entry whose text is not less than the one sought, which is the match if
    // there is one and otherwise the place where it would belong. With 322 entries the range is
    // halved about nine times: 322, 161, 80, 40, 20, 10, 5, 2, 1. The result is therefore only a
    // candidate and still has to be checked.
    auto found = std::lower_bound(sorted.begin(), sorted.end(), text,
                                  [](const CheckIdentifierEntry* entry, std::string_view t) {
                                      // Must order texts exactly as the sort above does. If one of
                                      // the two were changed, say to ignore case, the halving
                                      // would turn the wrong way at some entries and names that
                                      // exist would be reported as unknown. The entry comes first
                                      // and the sought text second, as std::lower_bound passes
                                      // them.
                                      return entry->identifier->view() < t;
                                  });
    // The end test must come first, as the end position can't be dereferenced. It applies when the
    // text sorts after every entry: "transparency" does so, because a small 't' comes after the
    // capital that begins each identifier. The equality test rejects near misses: "Transparenc"
    // stops at Transparency, is not equal to it, and gives null. An empty argument stops at the
    // first entry, Actions, and gives null in the same way. The && binds more tightly than the ?:,
    // so both tests must pass before the row pointer is returned.
    return found != sorted.end() && (*found)->identifier->view() == text ? *found : nullptr;
}

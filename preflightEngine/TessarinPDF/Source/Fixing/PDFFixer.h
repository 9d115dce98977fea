// PDFFixer: the fixer of one fix run, built over the open document and the
// run's check settings. It plans the fixes from the previous check report's
// problems and the settings (PlanFixes) and applies them in passes that the
// run driver calls in a fixed order: PlanFixes, FixPages, FixSpreads,
// FixDocument, FixOutputIntents. It never opens or saves files; the
// document and the settings belong to the run driver.
#pragma once

#include "Fixing/FixPlan.h"
#include "Fixing/FixSettings.h"
#include "Fixing/FixTally.h"
#include "utils/string/ustring.h"

#include <memory>
#include <set>

class FBI;
struct FixWalkMemo;
class LPdfDict;
class LPdfForm;
class LPdfPage;
class LPdfPDFDoc;
namespace FM {
class GraphicState;
class PDFCommandStream;
} // namespace FM

class PDFFixer {
  public:
    // Reads the page boxes and the keys of the report's problems that carry
    // a "fix" field.
    PDFFixer(LPdfPDFDoc& document, FixSettings& settings);
    ~PDFFixer();
    PDFFixer(const PDFFixer&) = delete;
    PDFFixer& operator=(const PDFFixer&) = delete;

    // Decides the plan. transparencyFlattened: the run driver flattened the
    // document's transparency before this run, which brings colours that
    // need converting whatever the report said.
    void PlanFixes(bool transparencyFlattened);
    void FixPages();
    void FixSpreads();
    void FixDocument();
    void FixOutputIntents();
    // Steps of FixPages, also run alone by the fix program. Each counts in
    // the tally only what it changed.
    // Removes what lies only outside each page's trim box (else bleed box).
    void RemoveOutsidePrintArea(bool trim);
    // Converts the document's colours with the plan's settings; a plan
    // without a usable output space counts as failed.
    void ConvertColours();

    // True when the key's setting exists with its fix on, or its fix is
    // forced. The report is not consulted: a document-level fix runs
    // whenever its switch is on.
    bool IsFixRequested(const ustring& key);
    // The setting's "fix" value when the setting exists and it is not 0.
    bool GetFixMode(const ustring& key, int32_t& mode);
    // The limit of the most severe level set (fault, else warn, else note,
    // else ignore) when the setting exists with its fix on and has a limit.
    bool GetFixLimit(const ustring& key, double& limit);

    const FixPlan& plan() const { return mPlan; }
    FixPlan& plan() { return mPlan; }
    const std::set<ustring>& fixableProblems() const { return mFixableProblems; }
    const std::set<ustring>& forcedFixes() const { return mForcedFixes; }
    // Requests the fix of the key whatever the settings and the report say
    // (the fix program's "every fix" run); call before PlanFixes.
    void ForceFix(const ustring& key) {
        mFixableProblems.insert(key);
        mForcedFixes.insert(key);
    }
    bool paintedDeviceGray() const { return mPaintedDeviceGray; }
    bool paintedDeviceCMYK() const { return mPaintedDeviceCMYK; }

    // The page boxes as they were when the fixer was built; they also
    // answer the run's printer-mark size.
    FBI& boxes();

    // The content pass of one page or one form: the caller has pushed the
    // page's (form's) resources onto the tracker.
    void FixPageContent(LPdfPage& page, FM::GraphicState& tracker);
    void FixContentStream(LPdfForm& form, FM::GraphicState& tracker);
    // Erases or replaces the commands the plan removes; true when changed.
    bool CleanContent(FM::PDFCommandStream& commands, FM::GraphicState& tracker);
    // Sets the painting flags from the colour spaces the content paints with.
    void NoteDevicePainting(FM::PDFCommandStream& commands, FM::GraphicState& tracker);
    // The graphics-state walk of one page (a tracker of its own) or of one
    // form; only the ExtGState dictionaries named by "gs" change.
    void FixPageExtGStates(LPdfPage& page);
    void FixFormExtGStates(LPdfForm& form, FM::GraphicState& tracker);
    void FixExtGState(LPdfDict& dictionary);
    // Whether FixOutputIntents must write a GTS_PDFX output intent.
    bool AddPDFXOutputIntent();
    // Writes the PDF/X version keys chosen by Setting_PDFXVersion.
    void WritePDFXVersion(LPdfDict& info);
    // Re-encodes one stream as the three switches ask: ASCII layers and LZW
    // become Flate, unencoded data is compressed, XML metadata is stored
    // unencoded; the bytes of image codecs (JPEG, JPEG 2000, JBIG2, CCITT)
    // stay as they are. A stream that cannot be decoded is left alone and
    // counted as failed in the tally.
    void ReencodeStream(LPdfDict& stream, bool asciiFix, bool lzwFix, bool rawFix);
    // The name the title fix gives the document: the input file's name
    // without extension, where the document is a working copy of it. The
    // document file's own name when not set.
    void SetDocumentName(const ustring& name) { mDocumentName = name; }

    // What each fix did in this run, for the program and the run's log.
    const FixTally& tally() const { return mTally; }
    FixTally& tally() { return mTally; }
    bool paintedDeviceCMYKImage() const { return mPaintedDeviceCMYKImage; }
    // What the content pass and the graphics-state walk of this run have
    // done already; made on first use.
    FixWalkMemo& walkMemo();

    // Resamples every page's images above the resolution (at least 36) and
    // writes changed content back; true when a page changed.
    static bool downsamplePDF(LPdfPDFDoc& document, int dpi);

  private:
    // Counts a form left unfixed because it lies too deep (inResult: the
    // LPdfFormChain::EEnter of the refused visit).
    void NoteFormTooDeep(int inResult, int32_t inObjectNumber);
    void PlanFromReport(const umessage& report);
    void PlanFlattenedColours();
    void PlanFromSettings();
    // Steps of the document pass.
    void FixDocumentInfo(LPdfDict& info);
    void FixCatalog(LPdfDict& root, LPdfDict& info, bool scripts, bool actions);
    void ReencodeStreams(bool asciiFix, bool lzwFix, bool rawFix);
    void FixVersion();

    LPdfPDFDoc& mDocument;
    FixSettings& mSettings;
    FixPlan mPlan;
    // Keys of the report's problems that carry a "fix" field.
    std::set<ustring> mFixableProblems;
    // Keys whose fix is requested whatever the settings say.
    std::set<ustring> mForcedFixes;
    // Set by the content pass when an operator paints with DeviceGray or
    // DeviceCMYK.
    bool mPaintedDeviceGray = false;
    bool mPaintedDeviceCMYK = false;
    // Set when an image XObject or inline image paints in DeviceCMYK.
    bool mPaintedDeviceCMYKImage = false;
    FixTally mTally;
    ustring mDocumentName;
    std::unique_ptr<FBI> mBoxes;
    std::shared_ptr<FixWalkMemo> mWalkMemo;
};

// What an accepted preflight leaves in each output file: title, printer
// marks, the program's XMP record with the problems of this output and the
// history, GWG approval and ad ticket, thumbnail, and the legacy comment
// block in the information dictionary.
#include "Analyse/FBI.h"
#include "Analyse/PageBoxAreas.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Metadata/AXMPMetaDataCollector.h"
#include "Metadata/GWG_Approval.h"
#include "Metadata/LPdfMVInfo.h"
#include "Metadata/LegacyCommentBlock.h"
#include "Output/PrinterMarks.h"
#include "PDFPreflight.h"
#include "PostProcess/PostProcessState.h"
#include "PostProcess/XmpStream.h"
#include "Resource/Font/Common/LPdfFontEmbedding.h"
#include "Settings/EnginePageBoxJob.h"

#include <stdexcept>

namespace {

ustring ContextText(const umessage& inContext, const char* inName) {
    ustring text;
    inContext.get_string(inName, 0, text);
    return text;
}

// An empty setting counts as not requested, as does one whose fix value is zero.
bool FixRequested(BCheckSettingList& ioSettings, const char* inKey) {
    const CheckSettingValues setting = ioSettings.getSetting(inKey);
    return !setting.empty() && setting.fix != 0;
}

// The report's problems that this output keeps, shared with the report.
umessage KeptProblems(const OutputProblemIndex& inIndex, int inPageIndex,
                      const umessage& inReport) {
    umessage kept;
    std::shared_ptr<umessage> problem;
    // Appends the report's own message pointers rather than copies, so changing a problem here
    // would change the report too. Positions that yield no message are skipped.
    for (uint64_t position : inIndex.kept(inPageIndex))
        if (inReport.get_message_ptr("problems", position, problem) && problem)
            kept.append<umessage>("problems", umessage_details::type_message, problem, true);
    return kept;
}

// Copies of the problems without their associated items.
umessage WithoutAssociations(const umessage& inProblems) {
    umessage copies;
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; inProblems.get_message_ptr("problems", i, problem); ++i) {
        // The field is erased from a copy because the original is shared with the report, and the
        // comment block written later still receives the problems with their associations.
        auto copy = std::make_shared<umessage>(*problem);
        copy->erase("assoc");
        copies.append<umessage>("problems", umessage_details::type_message, copy, true);
    }
    return copies;
}

std::vector<umessage> History(const umessage& inReport) {
    std::vector<umessage> history;
    const std::shared_ptr<umessage> details = inReport.message_ptr_at_path_or("details", nullptr);
    // Without a "details" message the loop does not start and the history stays empty; otherwise
    // entries are taken in order until an index has none.
    umessage entry;
    for (uint64_t i = 0; details && details->get_message_at("history", i, entry); ++i)
        history.push_back(entry);
    return history;
}

// Needs a "softproof" message whose "accepted" field exists, is a bool and is true. The out
// parameter may be filled even when the answer is false, so callers should use it only after true.
bool SoftProofAccepted(const umessage& inReport, umessage& outSoftProof) {
    bool accepted = false;
    return inReport.get_message_at("softproof", 0, outSoftProof) &&
           outSoftProof.contains("accepted", umessage_details::type_bool, 0) &&
           outSoftProof.get_bool("accepted", 0, accepted) && accepted;
}

bool HasPdfxOutputIntent(const umessage& inReport) {
    const std::shared_ptr<umessage> details = inReport.message_ptr_at_path_or("details", nullptr);
    std::shared_ptr<umessage> intent;
    for (uint64_t i = 0; details && details->get_message_ptr("outputintents", i, intent); ++i)
        if (intent && intent->string_or("subType", 0, ustring()) == "GTS_PDFX")
            return true;
    return false;
}

} // namespace

// Applies the run's results to one open output document in memory; postProcess saves it
// afterwards. A pageIndex of -1 means a single output with all pages, otherwise it is the source
// page, counted from 0, that this one-page document came from. Printer marks come before the page
// boxes are read, and the XMP setters before the packet is serialised. Failures found here are
// thrown, and postProcess catches them.
bool PDFPreflight::postProcessDocument(LPdfPDFDoc& document, int pageIndex,
                                       const ustring& documentName, const umessage& thumbnail) {
    const PostProcessState* state = mPostProcessState;
    // The state exists only while postProcess runs, which puts its address into the engine and
    // sets the report before it processes any output.
    if (state == nullptr || state->report == nullptr)
        throw std::logic_error("postProcessDocument outside postProcess");
    const umessage& report = *state->report;

    // Title.
    StPdfElement info;
    if (!document.FetchCreateInfoDict(info) || !info.isDict())
        throw std::runtime_error("cannot make the document information dictionary");
    // The same dictionary takes the title here and the comment block at the end.
    const TPdfElement<LPdfDict> infoDict = info.getDict();
    infoDict->SetTextStringWithKey("Title", documentName);

    // Printer marks: new ones replace those of an earlier run; without a
    // size they are only removed when the check asked for that.
    EnginePageBoxSettings boxSettings(mSettings);
    FBI boxes(document, boxSettings);
    const double marksSize = boxes.PrinterMarkSize();
    const double marksOffset = boxes.PrinterMarkOffset();
    LPdfCatalog* catalog = document.GetCatalog();
    // Checked once here, because the marks removal, the XMP step and the first-page boxes below
    // all use this pointer.
    if (catalog == nullptr)
        throw std::runtime_error("Couldn't read page catalog");
    // Three cases: a positive size adds marks; otherwise marks are removed if the report lists
    // them and the setting asks for a fix; otherwise the pages are left alone.
    if (marksSize > 0) {
        PrinterMarkRun run;
        run.time = state->time;
        // A split output's one page carries the label of the page it came from.
        run.pageLabel = [state, pageIndex](int inPage) {
            // For pageIndex 4 this gives label(5) whatever inPage is, since the split document has
            // only one page of its own. With -1 the page number passes through unchanged.
            return state->label(pageIndex >= 0 ? pageIndex + 1 : inPage);
        };
        PrinterMarkSettings settings;
        settings.jobStyle = mSettings.style();
        settings.offset = marksOffset;
        settings.size = marksSize;
        // Only the address of the local run is stored, so run has to stay alive until
        // AddPrinterMarks returns.
        settings.run = &run;
        AddPrinterMarks(settings, document, documentName);
    } else if (FindProblem(report, "PrinterMarksDetected") &&
               FixRequested(mSettings, "PrinterMarksDetected")) {
        LPdfFontEmbedding embedding(&document);
        for (int32_t i = 0; i < catalog->GetPageCount(); ++i)
            embedding.RemovePrinterMarksFromPage(i);
    }

    // The ticket as written into the file: without the check settings.
    const umessage* profile = mSettings.boundProfile();
    // Without a bound profile the ticket is empty, and the steps below still run with it. The
    // comment block keeps a pointer to this object, so it must outlive that block.
    const umessage ticket = profile != nullptr ? CopyWithoutField(*profile, "mvs") : umessage();

    AXMPMetaDataCollector collector(mUnits);
    std::string packet;
    // An existing packet is loaded before any setter runs, so the new values are applied on top of
    // it. Loading it later would put the old packet in after them.
    if (ReadCatalogXmp(document, packet))
        collector.SetMetadataFromString(packet.data(), packet.size());

    // The problems of this output: worked out once per run by postProcess.
    const umessage kept = KeptProblems(state->problems, pageIndex, report);
    // The history written into the XMP next is taken from the report's details, not from this
    // catalog entry.
    catalog->GetCatalogDict()->RemoveKey("MRVL:AcceptHistory");
    collector.setCorvalenMetadata(ticket, marksSize, marksOffset, WithoutAssociations(kept),
                                  ContextText(mContext, "AppVersion"), state->time.iso8601(true),
                                  History(report));
    collector.setTitle(documentName);

    umessage softProof;
    const bool softProofAccepted = SoftProofAccepted(report, softProof);
    if (softProofAccepted) {
        // Each field is erased before it is added, so it holds one value, the one from the
        // engine's context, instead of gaining a second beside the report's.
        softProof.erase("software");
        softProof.add_string("software", ContextText(mContext, "productName"));
        softProof.erase("version");
        softProof.add_string("version", ContextText(mContext, "AppVersion"));
        GWG_Approval approval;
        approval.collectApproval(ticketOperatorName(&ticket), HasPdfxOutputIntent(report),
                                 softProof);
        collector.setGWGApproval(approval);
    }
    collector.setGWGAdTicket(ticket);
    collector.setThumbnail(thumbnail);

    ustring serialised;
    // Serialise only after the last setter: a property set later would be missing from the stream
    // that replaces the document's XMP.
    collector.GetMetadataAsString(serialised);
    ReplaceXmpStream(document, serialised, "PDFPreflight::postProcess");

    // The legacy comment block.
    LegacyBlockInput block;
    block.appVersion = ContextText(mContext, "AppVersion");
    block.dbVersion = ContextText(mContext, "DBVersion");
    block.ticket = &ticket;
    // The printer marks, the XMP record and this block all use the one time stored in the state,
    // so the outputs of a run agree.
    block.runTime = state->time;
    // A document without pages gives null here, and the trim and bleed fields then keep their
    // initial values.
    if (LPdfPage* first = catalog->GetPageCount() > 0 ? catalog->GetPageAt(0) : nullptr) {
        // As the marks left them; a damaged box counts as missing.
        const PageBoxRecord boxes = ReadPageBoxRecord(*first);
        block.firstPageTrim = TrimBoxOrBaseOf(boxes);
        block.firstPageBleed = BleedBoxOrBaseOf(boxes);
    }
    block.printerMarksSize = marksSize;
    block.printerMarksOffset = marksOffset;
    block.softProofAccepted = softProofAccepted;
    // Points at the local list of problems for this output, associations included, unlike the
    // copies given to the XMP collector.
    block.checkReport = &kept;
    block.unit = mUnits;
    LPdfMVInfo comments(&document, infoDict);
    comments.SetComments(BuildLegacyCommentBlock(block));
    comments.SaveComments();
    return true;
}

void PDFPreflight::updateXMPMetadata(LPdfPDFDoc& document, const umessage& facts,
                                     const umessage& ticket) {
    ustring packet;
    facts.get_string("xmpmetadata", 0, packet);
    AXMPMetaDataCollector collector(mUnits);
    // A packet the collector does not accept ends the update here, before the document's XMP
    // stream is replaced.
    if (!collector.SetMetadataFromString(packet))
        return;
    collector.setGWGAdTicket(ticket);
    ustring serialised;
    collector.GetMetadataAsString(serialised);
    ReplaceXmpStream(document, serialised, "PDFPreflight::updateXMPMetadata");
}

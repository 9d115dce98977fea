// The engine's command interpreter over an open PDF (whether it stays
// locked; a downsampled screen copy that replaces the file) and the copy of
// a PDF whose XMP packet gets a ticket's ad-ticket properties.
#include "Analyse/BDocumentStructure.h"
#include "Document/LPdfPDFDoc.h"
#include "Fixing/PDFFixer.h"
#include "Metadata/DocumentFacts.h"
#include "PDFPreflight.h"
#include "Settings/RunSupport.h"
#include "utils/log/Logger.h"

#include <stdexcept>

namespace {

// A name beside the file that nothing uses yet.
UFileSpecCore NameBeside(const UFileSpecCore& inFile, const char* inPrefix) {
    UFileSpecCore name = inFile;
    if (!name.go_up() || !name.make_unique_child(inPrefix, "pdf"))
        throw std::runtime_error("no temporary name beside " + inFile.display_name().str());
    return name;
}

// Puts the finished file in place of the target, replacing it.
void ReplaceWith(const UFileSpecCore& inFinished, const UFileSpecCore& inTarget) {
    if (!inFinished.rename(inTarget.name())) {
        inFinished.remove();
        throw std::runtime_error("cannot replace " + inTarget.display_name().str());
    }
}

} // namespace

bool PDFPreflight::customCommands(UFileSpecCore& file, const umessage& commands, umessage& report) {
    EnsureEngineThreadInit();
    UFileSpecCore screen;
    try {
        std::shared_ptr<LPdfPDFDoc> document = OpenRunDocument(file, mContext);
        bool screenCopy = false;
        std::shared_ptr<umessage> command;
        for (uint64_t i = 0; commands.get_message_ptr("cmds", i, command); ++i) {
            const ustring what = command ? command->what() : ustring();
            if (what == "check_secret") {
                // One value per command; a second makes the field an array.
                report.append<bool>("locked", umessage_details::type_bool, document->IsSecure(),
                                    report.has_field("locked"));
            } else if (what == "downsample") {
                int dpi = 0;
                command->get_int("dpi", 0, dpi);
                PDFFixer::downsamplePDF(*document, dpi);
                screenCopy = true;
            } else {
                TS_LOG_ERROR("PDFPreflight::customCommands") << "unknown command: " << what;
            }
        }
        if (screenCopy) {
            // Written beside the file and put in its place only when complete,
            // so a failure leaves the file as it was.
            screen = NameBeside(file, "screen_");
            if (!document->SavePDFDocAs(screen))
                throw std::runtime_error("cannot write the screen copy");
            document->CloseDoc();
            document.reset();
            ReplaceWith(screen, file);
            report.add_string("newMedia", file.path());
        }
        return true;
    } catch (const std::exception& e) {
        if (screen.is_valid() && screen.exists())
            screen.remove();
        ReportRunFailure(report, "PDFPreflight::customCommands", e);
        return false;
    }
}

bool PDFPreflight::writeMetadata(const UFileSpecCore& file, const UFileSpecCore& outputFolder,
                                 const umessage& ticket) {
    // Every operation that makes an XMP collector initialises the toolkit
    // on its thread first.
    EnsureEngineThreadInit();
    UFileSpecCore output = outputFolder;
    if (!output.append(file.name(true)))
        throw std::runtime_error("no output name in " + outputFolder.display_name().str());
    std::shared_ptr<LPdfPDFDoc> document = OpenRunDocument(file, mContext);
    BDocumentStructure state;
    umessage facts;
    ReadDocumentInfo(mUnits, *document, state, facts);
    if (facts.contains("xmpmetadata", umessage_details::type_string, 0)) {
        updateXMPMetadata(*document, facts, ticket);
        if (!document->SavePDFDocAs(output))
            throw std::runtime_error("cannot write " + output.display_name().str());
        return true;
    }
    document->CloseDoc();
    // An existing output is replaced, and only by a complete copy.
    const UFileSpecCore copy = NameBeside(output, "tessarin-copy-");
    if (!file.copy(copy)) {
        copy.remove();
        throw std::runtime_error("cannot copy " + file.display_name().str());
    }
    ReplaceWith(copy, output);
    return false;
}

/*
 * Opens, saves and inspects one PDF document held by a shared pointer. The pointer is set as the
 * last step of a successful open, so the other methods take null to mean that nothing is open.
 * Standard exceptions from the library end here as false or 0, and writeForReader picks between a
 * rewrite and a byte copy by what the reading had to mend.
 */
#include "APDFLAPI/APdfLibrary.h"

#include "APDFLAPI/APDFLAPI.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "utils/log/Logger.h"

#include <exception>

namespace apdfl {

document::~document() {
    // A destructor that lets an exception out ends the process, so whatever closing throws is
    // swallowed.
    try {
        if (mDoc)
            mDoc->CloseDoc();
    } catch (...) {
    }
}

bool document::open(const UFileSpecCore& inFile, const ustring& inPassword) {
    // Dropped before anything can fail: after a failed open the holder is empty and does not keep
    // the earlier document.
    mDoc.reset();
    try {
        // No engine, whether told by null or by an exception, ends the open before the file is
        // touched.
        if (!APDFLAPI::APDFLENGINE::instance())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    try {
        auto doc = std::make_shared<LPdfPDFDoc>();
        if (!doc->OpenDoc(inFile)) {
            TS_LOG_ERROR("apdfl::document::open")
                .put_cstr("Unable to open ")
                .put_ustring(inFile.path());
            return false;
        }
        if (doc->IsSecure()) {
            if (!doc->Unlock(std::string(inPassword.c_str(), inPassword.size()))) {
                TS_LOG_WARN("myPDFAuth")
                    .put_cstr("Invalid user password. Document open request denied!");
                TS_LOG_ERROR("apdfl::document::open")
                    .put_cstr("Unable to open ")
                    .put_ustring(inFile.path());
                return false;
            }
            TS_LOG_INFO("myPDFAuth")
                .put_cstr("Password verified. Permission to open document granted!");
        }
        // A document without a catalogue has no pages to offer, so it is refused before it reaches
        // mDoc.
        if (!doc->GetCatalog())
            return false;
        mDoc = std::move(doc);
        return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("apdfl::document::open")
            .put_cstr("Unable to open ")
            .put_ustring(inFile.path())
            .put_cstr(": ")
            .put_cstr(e.what());
        return false;
    }
}

bool document::save(const UFileSpecCore& inFile) {
    if (!mDoc)
        return false;
    try {
        if (mDoc->SavePDFDocAs(inFile))
            return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("apdfl::document::save").put_cstr(e.what());
    }
    // Reached both when the library returns false and after an exception, whose own text is logged
    // first.
    TS_LOG_ERROR("apdfl::document::save").put_cstr("Unable to save ").put_ustring(inFile.path());
    return false;
}

bool document::isOpen() const {
    return mDoc != nullptr;
}

int32_t document::pageCount() const {
    try {
        LPdfCatalog* catalog = mDoc ? mDoc->GetCatalog() : nullptr;
        return catalog ? catalog->GetPageCount() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool document::pageTreeMended() const {
    try {
        LPdfCatalog* catalog = mDoc ? mDoc->GetCatalog() : nullptr;
        return catalog != nullptr && catalog->IsPageTreeMended();
    } catch (const std::exception&) {
        return false;
    }
}

bool document::mendedInMemory() const {
    // The page tree is walked first: the walk reads the pages, whose
    // repairs are noted as they are read.
    if (pageTreeMended())
        return true;
    return mDoc != nullptr && !mDoc->GetRepairs().empty();
}

bool document::writeForReader(const UFileSpecCore& inFile, const UFileSpecCore& inCopy) {
    // With no document open nothing counts as mended, so this falls to the byte copy.
    return mendedInMemory() ? save(inCopy) : inFile.copy(inCopy);
}

} // namespace apdfl

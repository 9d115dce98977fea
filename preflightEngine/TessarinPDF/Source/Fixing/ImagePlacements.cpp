/*
 * Walks page and form contents and records, for each image painted, the lowest resolution it is
 * shown at. A content is first compiled to a short operation list, which Run replays with a CTM of
 * its own, calling itself for forms. The tracker serves to look up names: resources are pushed and
 * popped around each form, and its CTM is read once at the start. Images, XObjects and forms are
 * keyed by dictionary address, and these maps and the work counters last for the whole collection,
 * so later contents add to the same results.
 */
#include "Fixing/ImagePlacements.h"

#include "Analyse/ImageItemFacts.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/XObjects/LPdfForm.h"
#include "Resource/XObjects/LPdfFormChain.h"
#include "Resource/XObjects/LPdfImage.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <exception>

// The operations of a content that move the CTM or paint an XObject.
struct ImagePlacements::Program {
    enum class Kind : uint8_t { kSave, kRestore, kConcat, kPaint };
    struct Op {
        Kind kind;
        tsu::Matrix2D matrix;
        std::string name;
    };
    std::vector<Op> ops;
};

// What one AddContent shares across the forms it enters.
struct ImagePlacements::Walk {
    LPdfFormChain chain;
};

namespace {

// q records kept per content at most; a q beyond is counted and its Q pops
// nothing, as the graphics-state tracker does.
constexpr size_t kMaxSaves = 4096;

bool NumberAt(FM::PDFCommandStream::iterator& ioCommand, size_t inIndex, double& outValue) {
    const FM::PDFObjectPtr& value = ioCommand.GetOperand(inIndex);
    const FM::PDFNumber* number = value ? value->AsNumber() : nullptr;
    if (number == nullptr)
        return false;
    outValue = number->GetReal();
    return true;
}

} // namespace

// cm and Do with operands of the wrong kind are left out, as a viewer skips
// them.
std::shared_ptr<ImagePlacements::Program>
ImagePlacements::Compile(FM::PDFCommandStream& ioCommands) {
    using Kind = Program::Kind;
    auto program = std::make_shared<Program>();
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        if (op == "q") {
            program->ops.push_back({Kind::kSave, {}, {}});
        } else if (op == "Q") {
            program->ops.push_back({Kind::kRestore, {}, {}});
        } else if (op == "cm") {
            double m[6];
            // The loop stops at the first operand that is not a number; m is then partly unset and
            // is not read.
            bool valid = it.GetOperandCount() >= 6;
            for (size_t i = 0; valid && i < 6; ++i)
                valid = NumberAt(it, i, m[i]);
            if (valid)
                program->ops.push_back(
                    {Kind::kConcat, tsu::Matrix2D(m[0], m[1], m[2], m[3], m[4], m[5]), {}});
        } else if (op == "Do") {
            const FM::PDFObjectPtr& value = it.GetOperand(0);
            const FM::PDFName* name = value ? value->AsName() : nullptr;
            if (name != nullptr)
                program->ops.push_back({Kind::kPaint, {}, name->GetText()});
        }
    }
    // Feeds the work bound in Run. A form is compiled once, so placing it again raises mWalked but
    // not mRead.
    mRead += program->ops.size();
    return program;
}

ImagePlacements::ImagePlacements(uint64_t inMaxWalked) : mMaxWalked(inMaxWalked) {}
ImagePlacements::~ImagePlacements() = default;

std::shared_ptr<LPdfXObject> ImagePlacements::XObjectNamed(const std::string& inName,
                                                           FM::GraphicState& ioTracker) {
    TPdfElement<LPdfDict> element;
    // One name can mean different XObjects in different resources, so the name is resolved first
    // and the cache is asked by dictionary. Two names for the same XObject thus share an entry.
    if (!ioTracker.FetchXObjectElement(inName, element) || element.IsEmpty())
        return nullptr;
    const auto found = mXObjects.find(element.get());
    if (found != mXObjects.end())
        return found->second;
    std::shared_ptr<LPdfXObject> xobject;
    try {
        xobject = ioTracker.FetchXObject(inName);
    } catch (const std::exception& e) {
        TS_LOG_WARN("ImagePlacements") << "XObject '" << inName << "' skipped: " << e.what();
    }
    // A failure is kept too, so the XObject is not made again per placement.
    mXObjects.emplace(element.get(), xobject);
    return xobject;
}

std::shared_ptr<const ImagePlacements::Program>
ImagePlacements::FormProgram(const std::shared_ptr<LPdfXObject>& inForm) {
    const LPdfDict* key = inForm->GetElement().get();
    const auto found = mForms.find(key);
    if (found != mForms.end())
        return found->second;
    std::shared_ptr<const Program> program;
    try {
        FM::PDFCommandStream commands;
        static_cast<LPdfForm&>(*inForm).GetCommandStream(commands);
        program = Compile(commands);
    } catch (const std::exception& e) {
        TS_LOG_WARN("ImagePlacements") << "form content skipped: " << e.what();
        // An empty program is cached for a form that cannot be read: it paints nothing, and later
        // placements do not try again.
        program = std::make_shared<Program>();
    }
    mForms.emplace(key, program);
    return program;
}

void ImagePlacements::Place(const std::string& inName,
                            const std::shared_ptr<LPdfXObject>& inXObject,
                            const tsu::Matrix2D& inCTM) {
    // The cast is unchecked and relies on Run passing only XObjects whose kind is image.
    auto image = std::static_pointer_cast<LPdfImage>(inXObject);
    if (image->IsImageMask() || image->GetWidth() < 1 || image->GetHeight() < 1)
        return;
    // The resolution the analysis reports, in whole pixels per inch: 0 for
    // a scale of zero or one that is not finite (no placement), at most
    // INT32_MAX for a vanishing one.
    const ImageResolution resolution =
        EffectiveResolution(image->GetWidth(), image->GetHeight(), inCTM);
    if (resolution.horizontal <= 0 || resolution.vertical <= 0)
        return;
    const double x = resolution.horizontal, y = resolution.vertical;
    // emplace changes nothing when the image is known; otherwise it stores the index that the
    // push_back below is about to fill.
    const auto [at, added] = mImageIndex.emplace(image->GetElement().get(), mImages.size());
    if (added) {
        // The lows start at this placement's values, because a start of 0 would win every min. A
        // 3000-pixel side shown 10 inches long and later 20 inches long goes from 300 to 150.
        mImages.push_back({image, inName, x, y, 0});
    }
    PlacedImage& placed = mImages[at->second];
    placed.lowestX = std::min(placed.lowestX, x);
    placed.lowestY = std::min(placed.lowestY, y);
    ++placed.placements;
}

void ImagePlacements::Run(const Program& inProgram, FM::GraphicState& ioTracker,
                          const tsu::Matrix2D& inCTM, Walk& ioWalk) {
    // The stack belongs to this call, so a surplus Q in a form cannot undo a state of the content
    // that placed it.
    std::vector<tsu::Matrix2D> saved;
    uint64_t skippedSaves = 0;
    tsu::Matrix2D ctm = inCTM;
    for (const Program::Op& op : inProgram.ops) {
        // Also ends the outer runs once a nested one has hit the bound, and keeps later contents
        // from being walked, as mComplete is not set back.
        if (!mComplete)
            return;
        // Worked out anew for each operation, since mRead grows as forms are read. With 10,000
        // operations read the limit is 1,000,000 + 64 * 10,000 = 1,640,000; the default cap of
        // 20,000,000 takes over above 296,875.
        const uint64_t allowed = std::min(mMaxWalked, kFreeWalk + kWalksPerOperation * mRead);
        if (++mWalked > allowed) {
            mComplete = false;
            TS_LOG_WARN("ImagePlacements")
                << "more than " << allowed
                << " operations to walk; image placements are not complete";
            return;
        }
        switch (op.kind) {
        case Program::Kind::kSave:
            if (saved.size() < kMaxSaves)
                saved.push_back(ctm);
            else
                ++skippedSaves;
            break;
        case Program::Kind::kRestore:
            // The saves not kept are the innermost ones, so their Qs come first: after 4098 q, two
            // Qs leave ctm as it is and the third pops.
            if (skippedSaves > 0) {
                --skippedSaves;
            } else if (!saved.empty()) {
                ctm = saved.back();
                saved.pop_back();
            }
            break;
        case Program::Kind::kConcat:
            // The new matrix applies before the current one: under a CTM that doubles, a cm moving
            // by 10 shifts what follows by 20.
            ctm = op.matrix.multiply(ctm);
            break;
        case Program::Kind::kPaint: {
            const std::shared_ptr<LPdfXObject> xobject = XObjectNamed(op.name, ioTracker);
            if (!xobject)
                break;
            if (xobject->GetKind() == LPdfXObject::kKindImage) {
                Place(op.name, xobject, ctm);
                break;
            }
            if (xobject->GetKind() != LPdfXObject::kKindForm)
                break;
            // visit stays in scope over the nested Run, whose own forms are checked against the
            // same chain.
            StPdfFormVisit visit(ioWalk.chain, xobject->GetElement());
            if (!visit.Entered()) {
                ++mRefused;
                break;
            }
            const std::shared_ptr<const Program> form = FormProgram(xobject);
            const auto& asForm = static_cast<const LPdfForm&>(*xobject);
            ioTracker.PushResources(asForm.GetResources());
            try {
                Run(*form, ioTracker, asForm.GetMatrix().multiply(ctm), ioWalk);
            } catch (...) {
                // An exception from the nested walk must not leave the form's resources on the
                // caller's tracker, where later names would be looked up in them.
                ioTracker.PopResources();
                throw;
            }
            ioTracker.PopResources();
            break;
        }
        }
    }
}

void ImagePlacements::AddContent(FM::PDFCommandStream& inCommands, FM::GraphicState& ioTracker) {
    const std::shared_ptr<const Program> program = Compile(inCommands);
    Walk walk;
    Run(*program, ioTracker, ioTracker.topState().ctm, walk);
}

void ImagePlacements::AddPage(LPdfPage& inPage) {
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(inPage, commands);
    // A page without Resources paints nothing by name.
    std::shared_ptr<LPdfResources> resources = inPage.GetResources();
    if (!resources)
        return;
    FM::GraphicState tracker;
    tracker.PushResources(resources);
    AddContent(commands, tracker);
    tracker.PopResources();
}

// FM::GraphicState: the state stack, nesting levels, update, colours, clip
// box and the resource lookups.
#include "Gfx/FMGraphicState.h"

#include "Document/LPdfPDFDoc.h"
#include "Document/PdfMemoryInput.h"
#include "Element/PdfElements.h"
#include "Gfx/FMColorSpaceComponents.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Resources/LPdfResources.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace FM {

// A space known by its family name alone. Its element stays empty, which matters to code that
// looks into the space's array, such as Resolved.
GraphicState::ColorSpace DeviceColorSpace(const std::string& inFamily) {
    GraphicState::ColorSpace space;
    space.name = inFamily;
    space.family = inFamily;
    space.components = ComponentsOfFamilyName(inFamily);
    return space;
}

// Starts with one record, both colours in DeviceGray, and one mark of 0 for the base level.
// PopResources keeps that first mark and record, so mNestingMarks.back() and the top state can be
// read without an emptiness check.
GraphicState::GraphicState() {
    mStates.emplace_back();
    mStates.back().strokeColorSpace = DeviceColorSpace("DeviceGray");
    mStates.back().fillColorSpace = DeviceColorSpace("DeviceGray");
    mNestingMarks.push_back(0);
}

GraphicState::~GraphicState() = default;

// inState may be a record of mStates itself, as in SaveState; push_back copies it correctly even
// when the container has to grow.
void GraphicState::pushState(const State& inState) {
    mStates.push_back(inState);
}

// A q beyond kMaxStates is counted instead of stored, which bounds the memory of content with
// endless q. The count keeps later Q operators paired with the right q.
void GraphicState::SaveState() {
    if (mStates.size() >= kMaxStates) {
        ++mSkippedSaves;
        return;
    }
    pushState(mStates.back());
}

void GraphicState::RestoreState() {
    // The skipped saves are the latest ones, so they are undone first. With two skipped, the next
    // two Q only lower the count and the third one removes a record.
    if (mSkippedSaves > 0) {
        --mSkippedSaves;
        return;
    }
    // The first record of the current level stays: an extra Q cannot undo
    // the state the content began with.
    if (mStates.size() <= mNestingMarks.back() + 1)
        return;
    mStates.pop_back();
}

// Opens a nesting level for content with its own resources. The mark is the stack size before the
// push, thus the index of the level's first record: with two records the mark is 2, the copy
// becomes record 2, and RestoreState stops at three records. The ExtGState cache is emptied
// because the same name can now lead to another dictionary.
void GraphicState::PushResources(const std::shared_ptr<LPdfResources>& inResources) {
    mExtGStateCache.clear();
    mResources.push_back(inResources);
    mNestingMarks.push_back(mStates.size());
    pushState(mStates.back());
}

// Closes the level opened by the last PushResources and brings back the state from before it. The
// cache is emptied here too, since names resolve against the outer resources again.
void GraphicState::PopResources() {
    mExtGStateCache.clear();
    if (mNestingMarks.size() <= 1)
        return; // no level open
    // Every record of the level goes, a q it left open included.
    const uint64_t mark = std::max<uint64_t>(mNestingMarks.back(), 1);
    // With a mark of 2 and five records, three go and the record that was on top before
    // PushResources is on top again.
    while (mStates.size() > mark)
        mStates.pop_back();
    mNestingMarks.pop_back();
    if (!mResources.empty())
        mResources.pop_back();
}

// Pushes a record for painting a pattern, whose matrix relates to the state its content began with
// and not to the current one. No new mark is set, so a RestoreState takes the record off again.
// Without an open level there is no such starting record and nothing is pushed.
void GraphicState::PushPatternState(const tsu::Matrix2D& inMatrix) {
    if (mNestingMarks.size() < 2)
        return;
    // The record the open level copied when it was pushed: the state its
    // content began with, which that content cannot change (a cm without q
    // changes the level's own copy, not this one).
    const uint64_t mark = mNestingMarks.back();
    // The level's own first record has the index mark, so the one it was copied from is mark - 1:
    // record 1 for a mark of 2. The min keeps the index inside the stack.
    pushState(mStates[std::min<size_t>(mark - 1, mStates.size() - 1)]);
    mStates.back().ctm = inMatrix.multiply(mStates.back().ctm);
    // The path under construction belongs to the object and not to a state record, so pushing a
    // record does not set it aside; it has to be cleared separately.
    currentPath.Clear();
}

// Applies one command to the state through the handler found in the operator table. False means
// that the operator is not in the table; a command that failed is logged and still gives true, so
// a caller cannot tell it from a successful one by the result.
bool GraphicState::update(PDFCommandStream::iterator& ioCommand) {
    if (ioCommand.GetCommand() == nullptr)
        return true;
    const std::string_view op = ioCommand.GetOperator();
    try {
        const OperatorEntry* entry = FindOperator(op);
        if (entry == nullptr) {
            if (op.empty())
                return true;
            TS_LOG_WARN("FM::GraphicState::update") << "cmd " << op << " not handled";
            return false;
        }
        // Thrown into the catch below: a command with too few operands is logged and skipped
        // before its handler runs, so handlers can rely on their minimum count.
        if (ioCommand.GetOperandCount() < entry->minimumOperands)
            throw std::runtime_error("not enough argument for pdf command");
        // Nothing is rolled back here when a handler throws; what it had changed by then stays.
        entry->handler(*this, ioCommand);
    } catch (const std::exception&) {
        TS_LOG_ERROR("FM::GraphicState::update") << "error " << op;
    }
    return true;
}

// ---- colours and clip ------------------------------------------------------------------

GraphicState::Color GraphicState::Resolved(const ColorSpace& inSpace, const Color& inColor) const {
    // "I" is the short form of Indexed that inline images may use. From here on, each lookup that
    // fails returns the colour unchanged, with the index as its component.
    if (inSpace.family != "Indexed" && inSpace.family != "I")
        return inColor;
    // An Indexed colour reads as the base colour of its table entry.
    StPdfElement space;
    if (!inSpace.element.Resolve(space) || !space.isArray() || inColor.components.empty())
        return inColor;
    // An Indexed space is an array of family, base space, highest index and lookup table; elements
    // 1 and 3 are used here.
    TPdfElement<LPdfArray> array = space.getArray();
    if (array->GetCount() < 4)
        return inColor;
    // The base may be the name of a ColorSpace resource, which is then replaced by its definition.
    // A name without a resource, such as DeviceRGB, stays as it is and is measured by
    // ComponentsOfElement.
    StPdfElement base = array->GetElementAt(1, true);
    if (base.isName()) {
        StPdfElement named;
        if (FetchResourceElement("ColorSpace", base.getName(), named))
            base = named;
    }
    const int32_t n = ComponentsOfElement(base);
    std::string table;
    if (n <= 0 || !FetchLookupBytes(array->GetElementAt(3, true), table))
        return inColor;
    const double index = inColor.components[0];
    // Written as !(index >= 0) so that NaN is refused too; the upper limit keeps the conversion to
    // size_t defined. A fraction is cut off: 2.7 reads entry 2.
    if (!(index >= 0) || index > 65535)
        return inColor;
    // With an RGB base (n = 3), index 2 starts at byte 6 and needs a table of at least 9 bytes.
    // The highest index in the array is not consulted; the table's length sets the limit.
    const size_t offset = size_t(index) * size_t(n);
    if (offset + size_t(n) > table.size())
        return inColor;
    Color out;
    out.patternName = inColor.patternName;
    std::vector<double> components;
    // Maps a byte to 0..1: 255 * 257 is 65535 and gives 1.0, 128 gives 32896 / 65535, about 0.502.
    // The cast keeps table bytes from 0x80 up from turning negative.
    for (int32_t i = 0; i < n; ++i)
        components.push_back(uint8_t(table[offset + size_t(i)]) * 257 / 65535.0);
    out.components = std::move(components);
    return out;
}

// The record keeps its colour as it stands; an Indexed one is looked up anew on each call, against
// the resources open at that moment.
GraphicState::Color GraphicState::GetFillColor() const {
    return Resolved(topState().fillColorSpace, topState().fillColor);
}

GraphicState::Color GraphicState::GetStrokeColor() const {
    return Resolved(topState().strokeColorSpace, topState().strokeColor);
}

// An unset box means that no clip limits the content, so it is returned as the largest box of
// finite doubles; callers need no special case for it.
Rect2D GraphicState::GetClipBox() const {
    constexpr double kMax = std::numeric_limits<double>::max();
    const Rect2D& box = topState().clipBox;
    if (box.is_unset())
        return Rect2D(-kMax, -kMax, kMax, kMax);
    return box;
}

// ---- resource lookups --------------------------------------------------------------

bool GraphicState::FetchResourceElement(const char* inCategory, const std::string& inName,
                                        StPdfElement& outElement, LPdfResources** outOwner) const {
    outElement.Reset();
    // Goes from the innermost resources outwards, so a nested definition hides an outer one of the
    // same name. A level without resources, without the category or without the name passes the
    // search on.
    for (auto it = mResources.rbegin(); it != mResources.rend(); ++it) {
        if (!*it)
            continue;
        TPdfElement<LPdfDict> dict = (*it)->GetPdfElementHandle();
        TPdfElement<LPdfDict> category;
        if (dict.IsEmpty() || !dict->FetchDictWithKey(inCategory, category))
            continue;
        // An entry that resolves to null counts as missing, and the search goes on further out.
        if (category->FetchElementWithKey(inName, outElement, true) && !outElement.isNull()) {
            // A plain pointer, kept alive by mResources: it must not be used after the level is
            // popped. It is left untouched when nothing is found.
            if (outOwner != nullptr)
                *outOwner = it->get();
            return true;
        }
        outElement.Reset();
    }
    return false;
}

// Resources are asked first, so a resource that is itself called "G" or "RGB" wins over the device
// space of that name. When false is returned, outSpace is unchanged.
bool GraphicState::FetchColorSpace(const std::string& inName, ColorSpace& outSpace) const {
    StPdfElement element;
    if (FetchResourceElement("ColorSpace", inName, element)) {
        outSpace.name = inName;
        outSpace.element = element;
        outSpace.components = ComponentsOfElement(element);
        // Cleared first so that an element of none of the kinds below does not keep the family
        // from an earlier use of outSpace.
        outSpace.family.clear();
        if (element.isName()) {
            outSpace.family = element.getName();
        } else if (element.isArray()) {
            // [/Indexed /DeviceRGB 255 ...] gives "Indexed", the family Resolved tests for.
            element.getArray()->FetchNameAt(0, outSpace.family);
        } else if (element.isStream()) {
            outSpace.family = "ICCBased";
        }
        return true;
    }
    if (inName == "DeviceGray" || inName == "G" || inName == "DeviceRGB" || inName == "RGB" ||
        inName == "DeviceCMYK" || inName == "CMYK" || inName == "Pattern") {
        static const std::map<std::string, std::string> kLong = {
            {"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}};
        auto it = kLong.find(inName);
        // Short names are stored in their long form, so "RGB" leaves both name and family as
        // "DeviceRGB". The assignment replaces the whole space, an old element included.
        outSpace = DeviceColorSpace(it == kLong.end() ? inName : it->second);
        return true;
    }
    return false;
}

namespace {

const char* DefaultSpaceName(int32_t inFamily) {
    switch (inFamily) {
    case 5:
        return "DefaultGray";
    case 9:
        return "DefaultRGB";
    case 17:
        return "DefaultCMYK";
    default:
        return nullptr;
    }
}

} // namespace

bool GraphicState::FetchDefaultColorSpace(int32_t inFamily, StPdfElement& outSpace) const {
    outSpace.Reset();
    const char* name = DefaultSpaceName(inFamily);
    // Has to come before the lookup, which takes the name as a std::string; one cannot be built
    // from a null pointer.
    if (name == nullptr) {
        TS_LOG_WARN("FM::GraphicState::FetchDefaultColorSpace")
            << "Illegal default colour space type";
        return false;
    }
    return FetchResourceElement("ColorSpace", name, outSpace);
}

// The same lookup as FetchDefaultColorSpace, but an unknown family is just false here and not
// logged.
bool GraphicState::HasDefaultColorSpace(int32_t inFamily) const {
    const char* name = DefaultSpaceName(inFamily);
    StPdfElement space;
    return name != nullptr && FetchResourceElement("ColorSpace", name, space);
}

// Searches the ExtGState category, whatever its general name suggests, and accepts a dictionary.
bool GraphicState::FetchResource(const std::string& inName, TPdfElement<LPdfDict>& outDict) const {
    StPdfElement element;
    outDict.Reset();
    if (!FetchResourceElement("ExtGState", inName, element) || !element.isDict())
        return false;
    outDict = element.getDict();
    return true;
}

namespace {

// A stream is held as an LPdfDict with data attached, so the same handle type serves both. The
// cast is static, hence the test of the kind before it.
bool DictOrStream(const StPdfElement& inElement, TPdfElement<LPdfDict>& outDict) {
    if (!inElement.isDict() && !inElement.isStream())
        return false;
    outDict = inElement.StaticCast<LPdfDict>();
    return true;
}

} // namespace

// Both kinds occur: a tiling pattern is a stream, a shading pattern a plain dictionary.
bool GraphicState::FetchPattern(const std::string& inName,
                                TPdfElement<LPdfDict>& outPattern) const {
    StPdfElement element;
    outPattern.Reset();
    return FetchResourceElement("Pattern", inName, element) && DictOrStream(element, outPattern);
}

// Mesh shadings are streams, the others plain dictionaries, so both are accepted.
bool GraphicState::FetchShading(const std::string& inName,
                                TPdfElement<LPdfDict>& outShading) const {
    StPdfElement element;
    outShading.Reset();
    return FetchResourceElement("Shading", inName, element) && DictOrStream(element, outShading);
}

bool GraphicState::FetchXObjectElement(const std::string& inName,
                                       TPdfElement<LPdfDict>& outXObject) const {
    StPdfElement element;
    outXObject.Reset();
    return FetchResourceElement("XObject", inName, element) && DictOrStream(element, outXObject);
}

// Takes the entry out of the innermost resources that have it, the one a lookup would meet first,
// and stops. An outer XObject of the same name stays and is found from then on.
void GraphicState::RemoveXObject(const std::string& inName) {
    for (auto it = mResources.rbegin(); it != mResources.rend(); ++it) {
        if (!*it)
            continue;
        TPdfElement<LPdfDict> dict = (*it)->GetPdfElementHandle();
        TPdfElement<LPdfDict> xobjects;
        if (dict.IsEmpty() || !dict->FetchDictWithKey("XObject", xobjects))
            continue;
        if (xobjects->HasKey(inName)) {
            xobjects->RemoveKey(inName);
            return;
        }
    }
}

namespace {

// The font of a Font resource value: one object per indirect dictionary
// (the document's font manager), a new one for a direct dictionary.
std::shared_ptr<LPdfFont> MakeFont(const StPdfElement& inEntry, LPdfPDFDoc* inDoc) {
    StPdfElement dict;
    if (!inEntry.Resolve(dict) || !(dict.isDict() || dict.isStream()))
        return {};
    LPdfElement* element = dict.get();
    // Going through the font manager by reference lets the uses of one indirect font share an
    // object. A direct dictionary has no reference to look it up by.
    if (element->IsIndirect() && inDoc != nullptr && inDoc->GetFontManager() != nullptr)
        return inDoc->GetFontManager()->FetchCreateFont(element->GetObjectRef());
    return LPdfFont::NewFont(dict);
}

} // namespace

// Bypasses the font cache, and an exception from making the font reaches the caller; FontForName
// caches and catches.
bool GraphicState::FetchFont(const std::string& inName, std::shared_ptr<LPdfFont>& outFont) const {
    outFont.reset();
    StPdfElement entry;
    LPdfResources* owner = nullptr;
    if (!FetchResourceElement("Font", inName, entry, &owner))
        return false;
    outFont = MakeFont(entry, owner->GetDocument());
    return outFont != nullptr;
}

bool GraphicState::FetchFontByReference(const SPdfObjRef& inRef,
                                        std::shared_ptr<LPdfFont>& outFont) const {
    outFont.reset();
    if (mResources.empty() || !mResources.front())
        return false;
    // The outermost resources serve just to reach the document; no font name is looked up in them.
    LPdfPDFDoc* doc = mResources.front()->GetDocument();
    if (doc == nullptr || doc->GetFontManager() == nullptr)
        return false;
    outFont = doc->GetFontManager()->FetchCreateFont(inRef);
    return outFont != nullptr;
}

std::shared_ptr<LPdfFont> GraphicState::FontForName(const std::string& inName) {
    StPdfElement entry;
    LPdfResources* owner = nullptr;
    if (!FetchResourceElement("Font", inName, entry, &owner))
        return {};
    StPdfElement dict;
    if (!entry.Resolve(dict) || dict.IsEmpty())
        return {};
    // Keyed by the font dictionary itself: one name may stand for different
    // fonts in nested resources.
    const LPdfElement* key = dict.get();
    // Comparing addresses is sound because each entry holds a handle to its dictionary: while the
    // entry lives, the address cannot pass to another one.
    auto found = std::find_if(mFontCache.begin(), mFontCache.end(),
                              [&](const FontCacheEntry& e) { return e.dict.get() == key; });
    if (found != mFontCache.end()) {
        // A counter raised on each use, not a time; the entry with the lowest value is the one
        // unused for longest.
        found->lastUse = ++mFontCacheClock;
        return found->font;
    }
    std::shared_ptr<LPdfFont> font;
    try {
        font = MakeFont(entry, owner->GetDocument());
    } catch (const std::exception& e) {
        TS_LOG_WARN("FM::GraphicState::GetFont") << "font " << inName << ": " << e.what();
    }
    // Makes room before the new entry is added, so the cache does not grow past kFontCacheSize. Of
    // entries last used at 4, 9 and 7, the one with 4 goes.
    if (mFontCache.size() >= kFontCacheSize) {
        auto oldest = std::min_element(
            mFontCache.begin(), mFontCache.end(),
            [](const FontCacheEntry& a, const FontCacheEntry& b) { return a.lastUse < b.lastUse; });
        mFontCache.erase(oldest);
    }
    // A font that cannot be made is remembered too, so it is tried once.
    mFontCache.push_back(FontCacheEntry{dict, inName, ++mFontCacheClock, font});
    return font;
}

// A font set directly in the state wins over the font name. One found by name is not stored in the
// state, so the name is resolved again on each call, against the resources open then.
std::shared_ptr<LPdfFont> GraphicState::GetFont() {
    State& state = topState();
    if (state.font)
        return state.font;
    if (state.fontName.empty())
        return {};
    return FontForName(state.fontName);
}

} // namespace FM

// ---- value-model values as document elements ------------------------------------------

namespace FM {

namespace {

// Nested arrays and dictionaries are converted at most this deep (the
// content reader never makes deeper ones).
constexpr int kMaxElementDepth = 64;

// A container without holder (the top one) is pinned by outTop from the
// moment it is made: filling it pins and unpins it, and an element whose
// pins drop to none is released.
LPdfElement* NewElement(const PDFObjectPtr& inValue, LPdfDocServices* inDoc, LPdfObject* inHolder,
                        LPdfContainer* inParent, int inDepth, StPdfElement& outTop) {
    // The top value has depth 0. Null says that there is no element; the loops over items and
    // entries below then leave that item out.
    if (!inValue || inDepth > kMaxElementDepth)
        return nullptr;
    switch (inValue->GetKind()) {
    case PDFObject::kBoolean:
        return LPdfSimpleElement::NewBool(inDoc, inValue->AsBoolean()->GetValue(), inHolder,
                                          inParent);
    case PDFObject::kNumber: {
        const PDFNumber* number = inValue->AsNumber();
        if (number->IsInteger())
            return LPdfSimpleElement::NewInt(inDoc, number->GetInt(), inHolder, inParent);
        return LPdfSimpleElement::NewReal(inDoc, number->GetReal(), inHolder, inParent);
    }
    case PDFObject::kString: {
        const PDFString* text = inValue->AsString();
        // The bytes are stored decoded, so the written form is passed along as a flag: "<41>" and
        // "(A)" both hold the byte A, but only the first is marked hex.
        const bool hex = !text->GetText().empty() && text->GetText()[0] == '<';
        return LPdfString::NewFromBytes(inDoc, text->Decode(), hex, inHolder, inParent);
    }
    case PDFObject::kName:
        return LPdfSimpleElement::NewName(inDoc, inValue->AsName()->GetText(), inHolder, inParent);
    case PDFObject::kArray: {
        auto* array = new LPdfArray(inDoc, inHolder, inParent);
        if (inHolder == nullptr)
            outTop = StPdfElement(array);
        // Everything below the top gets the top container as its holder, while the parent is the
        // direct container. In [[1]] the number has the outer array as holder and the inner one as
        // parent.
        LPdfObject* itemHolder = inHolder ? inHolder : array;
        for (const auto& item : inValue->AsArray()->GetItems()) {
            if (LPdfElement* element =
                    NewElement(item, inDoc, itemHolder, array, inDepth + 1, outTop))
                array->Append(element, true);
        }
        return array;
    }
    case PDFObject::kDictionary:
    case PDFObject::kStream: {
        // A stream's entries are converted like those of a dictionary; its data is attached
        // afterwards.
        const PDFDictionary& entries =
            inValue->AsStream() ? inValue->AsStream()->GetDictionary() : *inValue->AsDictionary();
        auto* dict = new LPdfDict(inDoc, inHolder, inParent);
        if (inHolder == nullptr)
            outTop = StPdfElement(dict);
        LPdfObject* itemHolder = inHolder ? inHolder : dict;
        for (const auto& [key, value] : entries.GetEntries()) {
            if (LPdfElement* element =
                    NewElement(value, inDoc, itemHolder, dict, inDepth + 1, outTop))
                dict->AssignElementWithKey(key, element, true);
        }
        if (const PDFStream* stream = inValue->AsStream()) {
            const auto& data = stream->GetData();
            // With no data an empty literal is passed, so the input has a valid pointer even for a
            // length of zero.
            PdfMemoryIStream input(data ? reinterpret_cast<const char*>(data->data()) : "",
                                   stream->GetLength());
            dict->SetStream(LPdfPDFStream::NewFromInput(input, inDoc, dict, stream->GetLength()));
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

} // namespace

// NewElement fills top for arrays, dictionaries and streams, since these need their pin while
// being filled. A simple value comes back unpinned and gets its handle here; a null value gives an
// empty handle.
StPdfElement GraphicState::ValueToElement(const PDFObjectPtr& inValue, LPdfDocServices* inDoc) {
    StPdfElement top;
    LPdfElement* element = NewElement(inValue, inDoc, nullptr, nullptr, 0, top);
    if (top.IsEmpty() && element != nullptr)
        top = StPdfElement(element);
    return top;
}

} // namespace FM

/*
 * Turns the XML events of an ad ticket into destinations of the ticket. Text is collected per
 * element and handled at the end tag, where the namespace decides which method stores it. Fields
 * go straight into the current destination, while sizes gather in mSize until finishDestination
 * writes them. The first destination with a publication or publisher becomes the template, and
 * later insertions are stored only if they differ from it. startDocument must come first and
 * endDocument last, since the latter stores whatever is still open.
 */
#include "ticketHandling/GWGAdTicketParser.h"
#include "ticketHandling/MessageValues.h"
#include "ticketHandling/TicketParserBase.h"

#include "utils/geom/UUnits.h"

#include <cmath>

namespace {

using namespace ticketvalues;

using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_message;
using umessage_details::type_string;

struct FieldRow {
    std::string_view element;
    const char* code;
    const char* formatCode;
    const char* title;
};

constexpr FieldRow kAdsMLFields[] = {
    {"PrimaryMaterialsID", "PdKy", "SZ1F", "Production/Key #"},
    {"BuyerName", "BYNm", "nZ00", "Buyer Name"},
    {"CreatorName", "CRNm", "nZ00", "Creative Agency"},
    {"PrepressName", "PPNm", "nZ00", "Prepress Company Name"},
    {"PrepressContact", "PPCt", "nZ00", "Prepress Contact"},
    {"PrepressTelephone", "PhNo", "nZ00", "Prepress Telephone"},
    {"PrepressEmail", "PPEm", "nZ00", "Prepress Email"},
    {"PrepressFax", "PPFx", "NZ00", "Prepress Fax"},
    {"AdvertiserName", "ACNm", "nZ00", "Advertiser"},
    {"AdvertisedProduct", "APro", "NZ00", "Advertised Product"},
    {"ProductDescription", "Capt", "nZ00", "Product Description"},
    {"Remarks", "Cmts", "NS00", "Remarks"},
    {"SellerPlacementID", "BkNo", "lZ1F", "Booking #"},
    {"FirstPublication", "RnDt", "yZ00", "Publication Date"},
};

constexpr FieldRow kGWGFields[] = {
    {"PartVersion", "GVer", "NS00", "Version"},
    {"RepeatDates", "1RDt", "YM00", "Repeat Dates"},
    {"HardProofSent", "Hard", "BP00", "Hard Proof Sent"},
    {"Change", "Rpla", "BP00", "Replacement Material"},
};

// The array size is deduced, so rows can be added to either table without further changes. Null
// means that the table has no such element, and the caller goes on to its next case.
template <std::size_t N> const FieldRow* findRow(const FieldRow (&rows)[N], std::string_view name) {
    for (const FieldRow& row : rows)
        if (name == row.element)
            return &row;
    return nullptr;
}

// The URI itself, or the URI with one "/" added.
bool isURIOrWithSlash(std::string_view uri, std::string_view base) {
    // The length check keeps longer paths out: a base ending in "1.0" matches "1.0/" but not
    // "1.0/x".
    return uri == base ||
           (uri.size() == base.size() + 1 && uri.starts_with(base) && uri.back() == '/');
}

} // namespace

// Just the ad-ticket URI may carry a final slash; the other must match exactly.
bool isAdsMLNamespace(const ustring& uri) {
    return uri.view() == TicketNamespaces::kAdsML ||
           isURIOrWithSlash(uri.view(), TicketNamespaces::kAdsMLAdTicket);
}

bool isGwgNamespace(const ustring& uri) {
    return uri.view() == TicketNamespaces::kGWGJobTicket ||
           isURIOrWithSlash(uri.view(), TicketNamespaces::kGWG);
}

// Units are compared exactly, including case, so a spelling such as "MM" counts as points.
double GWGAdTicketParser::lengthInPoints(double value, const ustring& unit) {
    if (unit == "inches")
        return UUnits(ustring("inches")).to_points(value);
    if (unit == "mm")
        return UUnits(ustring("mm")).to_points(value);
    return value;
}

// Clears the template and both sizes as well as the ticket, so nothing from an earlier document is
// taken for the main destination of this one.
void GWGAdTicketParser::startDocument() {
    mTicket->clear();
    mDestination.clear();
    mTemplate.reset();
    mFromTemplate = false;
    mInsertions = 0;
    mRecognised = false;
    mSize = GWGSizeState();
    mSavedSize = GWGSizeState();
}

void GWGAdTicketParser::endDocument() {
    // Stores the main destination of a ticket without additional insertions, or one still open at
    // the end.
    finishDestination();
}

bool GWGAdTicketParser::characters(const ustring& text) {
    // Appends because an XML parser may deliver the text of one element in several pieces.
    mText.append(text);
    return true;
}

bool GWGAdTicketParser::startElement(const ustring& localName, const ustring& namespaceURI,
                                     const Attributes& attributes) {
    // Text is cleared at a start tag and not at an end tag. A container's end tag therefore still
    // sees the text of its last child, which the "li" and "AdditionalInsertions" cases need to get
    // past the empty-text check in endElement.
    mText.clear();
    mAttributes.take(attributes);
    if (localName.view() == "AdditionalInsertions" && isGwgNamespace(namespaceURI)) {
        ++mInsertions;
        // Closes the main destination before the first insertion is read, so that it can serve as
        // the template.
        finishDestination();
    }
    return true;
}

bool GWGAdTicketParser::adsmlEnd(std::string_view localName, std::string_view text) {
    if (localName == "Profile") {
        // An unlisted profile is the one case that returns false, and endElement passes that on;
        // mRecognised is then not set.
        if (text != "GWG_v1.1_AD" && text != "GWG_v1_MI" && text != "GWG_v1_AD" &&
            text != "GWG_v1.2_AD")
            return false;
        mRecognised = true;
    } else if (const FieldRow* row = findRow(kAdsMLFields, localName)) {
        storeSourceUserField(destination(), row->code, row->formatCode, row->title, ustring(text));
    } else if (localName == "Publication") {
        setCodeName(destination(), "publication", ustring(text));
    } else if (localName == "Color") {
        // Any text other than "BW" and "Spot" counts as process colour.
        replaceString(destination(), "style",
                      text == "BW"     ? "mono"
                      : text == "Spot" ? "spot"
                                       : "process");
    } else if (localName == "PrintFixedArea") {
        // Size parts wait in mSize because a value and its unit come in separate elements, in
        // either order; they are combined in finishDestination.
        mSize.namedSize = ustring(text);
    } else if (localName == "PrintWidthValue") {
        mSize.width = lengthFromText(ustring(text));
    } else if (localName == "PrintWidthUnit") {
        mSize.widthUnit = ustring(text);
    } else if (localName == "PrintHeightValue") {
        mSize.height = lengthFromText(ustring(text));
    } else if (localName == "PrintHeightUnit") {
        mSize.heightUnit = ustring(text);
    }
    return true;
}

void GWGAdTicketParser::gwgEnd(std::string_view localName, std::string_view text) {
    if (localName == "Destination") {
        setCodeName(destination(), "publisher", ustring(text));
    } else if (localName == "AdditionalInsertions") {
        // Back to zero, so "li" elements after the insertions no longer close a destination.
        mInsertions = 0;
    } else if (const FieldRow* row = findRow(kGWGFields, localName)) {
        storeSourceUserField(destination(), row->code, row->formatCode, row->title, ustring(text));
    } else if (localName == "Bleed") {
        mSize.bleed = ustring(text).lower() == "true";
    } else if (localName == "BleedLeftRight") {
        mSize.bleedLeftRight = lengthFromText(ustring(text));
    } else if (localName == "BleedTopBottom") {
        mSize.bleedTopBottom = lengthFromText(ustring(text));
    }
}

bool GWGAdTicketParser::endElement(const ustring& localNameText, const ustring& namespaceURI) {
    // A view into mText, valid until the text next changes; whatever is kept is copied into a
    // ustring.
    const std::string_view text = mText.trimmed();
    if (text.empty())
        return true;
    const std::string_view localName = localNameText.view();
    // Tested before the namespaces, so "Section" is accepted from any of them.
    if (localName == "Section") {
        setCodeName(destination(), "section", ustring(text));
    } else if (isAdsMLNamespace(namespaceURI)) {
        return adsmlEnd(localName, text);
    } else if (isGwgNamespace(namespaceURI)) {
        gwgEnd(localName, text);
    } else if (namespaceURI.view() == TicketNamespaces::kMaker) {
        // The attributes were taken at the latest start tag, which is this element's own if it has
        // no children.
        if (mAttributes.complete())
            storeAttributedUserField(destination(), mAttributes, ustring(text));
    } else if (namespaceURI.view() == TicketNamespaces::kRDF && localName == "li" &&
               mInsertions != 0) {
        // Each "li" inside the additional insertions ends one insertion.
        finishDestination();
    }
    return true;
}

// Every change to a field has to go through here: writing to mDestination directly while it stands
// for the template would lose the template's fields.
umessage& GWGAdTicketParser::destination() {
    if (mFromTemplate) {
        mDestination = *mTemplate;
        mFromTemplate = false;
    }
    return mDestination;
}

// Say the main destination has publication A, the first insertion adds section S and the second
// changes nothing. The ticket then gets two destinations: A, and A with S.
void GWGAdTicketParser::finishDestination() {
    // An insertion that changed nothing, neither a field nor the size, is
    // the main destination again: nothing to add.
    if (mFromTemplate && mSize == mSavedSize)
        return;
    const bool isMain = !mTemplate;
    // If only the size changed, this call is what copies the template.
    umessage& current = destination();
    // Nothing is reset here, so fields read so far stay and later ones add to them. If no main
    // destination is stored yet, the next one that qualifies becomes it.
    if (!current.has_field("publication") && !current.has_field("publisher"))
        return;
    // Saved before any insertion is read, as the size that each insertion starts from and is
    // compared with.
    if (isMain)
        mSavedSize = mSize;
    if (mSize.width) {
        if (mSize.widthUnit == "columns" || mSize.widthUnit == "column") {
            current.erase("columns");
            // The fraction is dropped, so 2.9 gives 2 columns. The range check comes before the
            // cast because converting a double that doesn't fit an int is undefined; such a value
            // leaves no "columns" at all.
            const double columns = std::trunc(*mSize.width);
            if (columns > -2147483648.0 && columns < 2147483648.0)
                current.append<int>("columns", type_int, static_cast<int>(columns));
        } else {
            replaceDouble(current, "width", lengthInPoints(*mSize.width, mSize.widthUnit));
        }
    }
    if (mSize.height)
        replaceDouble(current, "depth", lengthInPoints(*mSize.height, mSize.heightUnit));
    if (!mSize.namedSize.empty())
        replaceString(current, "namedSize", mSize.namedSize);
    // One given side is enough, the other counts as 0. The values alternate: 5 for left/right and
    // 3 for top/bottom are stored as 5, 3, 5, 3.
    if (mSize.bleed && (mSize.bleedLeftRight || mSize.bleedTopBottom)) {
        const double leftRight = mSize.bleedLeftRight.value_or(0.0);
        const double topBottom = mSize.bleedTopBottom.value_or(0.0);
        current.erase("bleed");
        for (double bleed : {leftRight, topBottom, leftRight, topBottom})
            current.append<double>("bleed", type_double, bleed, true);
    }
    if (isMain) {
        // The ticket's own main destination is the template: nothing changes
        // it while the file is read.
        auto stored = std::make_shared<umessage>(std::move(mDestination));
        mTicket->append<umessage>("destinations", type_message, stored, true);
        mTemplate = std::move(stored);
    } else {
        // Compares content, so an insertion that only repeats the main destination's values isn't
        // added either.
        if (!(*mTemplate == mDestination))
            mTicket->append<umessage>("destinations", type_message,
                                      std::make_shared<umessage>(std::move(mDestination)), true);
        // Without this the next insertion would inherit the size of this one and not that of the
        // main destination.
        mSize = mSavedSize;
    }
    // The next insertion starts from the template, copied when first changed.
    mDestination.clear();
    mFromTemplate = true;
}

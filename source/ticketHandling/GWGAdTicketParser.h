// Reader of AdsML ad tickets and GWG job tickets. The main destination is
// the template of every additional insertion: each insertion starts from a
// copy of it and lays its own fields over it.
#pragma once

#include "ticketHandling/TicketParserBase.h"

#include <optional>
#include <string_view>

// Namespace URIs the reader tells apart.
namespace TicketNamespaces {
inline constexpr const char* kAdsML = "http://www.adsml.org/adsml/1.0";
inline constexpr const char* kAdsMLAdTicket = "http://www.adsml.org/adticket/1.0";
inline constexpr const char* kGWGJobTicket = "http://www.gwg.org/jobticket";
inline constexpr const char* kGWG = "http://www.gwg.org/ns/1.0";
inline constexpr const char* kMaker = "urn:tessarin:ticket:1.0";
inline constexpr const char* kRDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
} // namespace TicketNamespaces

bool isAdsMLNamespace(const ustring& uri);
bool isGwgNamespace(const ustring& uri);

// The size as the ticket gives it; lengths that are absent or not finite
// numbers are not given.
struct GWGSizeState {
    std::optional<double> width;
    std::optional<double> height;
    ustring widthUnit;
    ustring heightUnit;
    ustring namedSize;
    bool bleed = false;
    std::optional<double> bleedLeftRight;
    std::optional<double> bleedTopBottom;

    bool operator==(const GWGSizeState&) const = default;
};

class GWGAdTicketParser : public UAbstractXMLParser, public AbstractTicketParser {
  public:
    using AbstractTicketParser::AbstractTicketParser;

    bool startElement(const ustring& localName, const ustring& namespaceURI,
                      const Attributes& attributes) override;
    bool endElement(const ustring& localName, const ustring& namespaceURI) override;
    bool characters(const ustring& text) override;
    void startDocument() override;
    void endDocument() override;

    bool recognised() const { return mRecognised; }

    // "inches" and "mm" convert to points; any other unit is points.
    static double lengthInPoints(double value, const ustring& unit);

  private:
    // The element text comes as a view; it is copied only where it is kept.
    bool adsmlEnd(std::string_view localName, std::string_view text);
    void gwgEnd(std::string_view localName, std::string_view text);
    void finishDestination();
    // The destination being read, for a change: the template's copy is made
    // here when the destination still stands for the template.
    umessage& destination();

    // The main destination as stored in the ticket; null until it is.
    std::shared_ptr<const umessage> mTemplate;
    // mDestination is empty and stands for the template, not yet copied.
    bool mFromTemplate = false;
    ElementText mText;
    FieldAttributes mAttributes;
    int mInsertions = 0;
    bool mRecognised = false;
    GWGSizeState mSize;
    GWGSizeState mSavedSize;
};

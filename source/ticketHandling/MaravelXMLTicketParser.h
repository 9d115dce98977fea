// Reader of the sister product's job-bag XML (root "jobbag"): one
// destination per "jobentry" that names a publication and a publisher.
#pragma once

#include "ticketHandling/TicketParserBase.h"

class MaravelXMLTicketParser : public UAbstractXMLParser, public AbstractTicketParser {
  public:
    using AbstractTicketParser::AbstractTicketParser;

    bool startElement(const ustring& localName, const ustring& namespaceURI,
                      const Attributes& attributes) override;
    bool endElement(const ustring& localName, const ustring& namespaceURI) override;
    bool characters(const ustring& text) override;
    void startDocument() override;
    void endDocument() override;

    bool recognised() const { return mRecognised; }

  private:
    void finishJobEntry();
    void resetLengths();

    ElementText mText;
    FieldAttributes mAttributes;
    bool mRecognised = false;
    bool mInPageSetup = false;
    bool mSawRoot = false;
    // Lengths of the page set-up; a length that is not a finite number
    // leaves its field at 0.
    double mTrimWidth = 0, mTrimDepth = 0, mBleedWidth = 0, mBleedDepth = 0;
};

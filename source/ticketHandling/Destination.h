// BDestination: one destination of a ticket resolved against the local
// database. It wraps the ticket's own destination message (shared, never
// copied) and holds the database records it found for each level
// (publisher, publication, section, mechanical spec, size, style, colour,
// country). Every setter keeps message and records consistent: a record of
// a higher level drops the records below that no longer belong to it, a
// record of a lower level fetches the records above it.
//
// A publisher or publication that the local database does not hold leaves
// the message as the ticket had it from that level down (codes, names,
// named size, style and the other size keys), so that a ticket passed
// between desks with different databases is written back whole. Those
// values stay until the destination gets another publisher, publication or
// country; then the levels below are cleared as for any destination.
//
// Database errors of resolve() are logged and reach the caller, so that a
// job reports a database error rather than an unknown publisher.
#pragma once

#include "ticketHandling/UserFields.h"

#include "tsdb/source/DBRecords.h"
#include "tsdb/source/TSDBReader.h"

#include <memory>

// Colour style word of a code (1..6) and back; other codes give the empty
// word, other words the code 0.
ustring styleWordOfCode(int32_t code);
int32_t styleCodeOfWord(const ustring& word);

class BDestination : public WDestinationT {
  public:
    using Reader = std::shared_ptr<TSDBReader>;

    BDestination(const Reader& reader, std::shared_ptr<umessage> destination);

    void resolve(const Reader& reader);

    void setCountry(std::shared_ptr<DBCountry> country);
    void setPublisher(const Reader& reader, std::shared_ptr<DBPublisher> publisher);
    void setPublication(const Reader& reader, std::shared_ptr<DBPublication> publication);
    void setSection(const Reader& reader, std::shared_ptr<DBSection> section);
    void setPublisher(const Reader& reader, const tsu::optional<DBPublisher>& publisher);
    void setPublication(const Reader& reader, const tsu::optional<DBPublication>& publication);
    void setSection(const Reader& reader, const tsu::optional<DBSection>& section);
    void setMechSpec(std::shared_ptr<DBMechSpec> spec);
    void setSize(std::shared_ptr<DBSize> size);
    void setStyle(std::shared_ptr<DBStyle> style);
    void setColour(std::shared_ptr<DBColour> colour);
    void clearPublisher();
    void clearPublication();
    void clearSection();

    // The check settings of the held mechanical spec, with "all" ignored;
    // empty unless a spec and a publisher are held.
    std::shared_ptr<umessage> databaseCheckSettings(const Reader& reader) const;
    // Lays a converted booking reply over the destination; true ("matched",
    // and the destination becomes read-only) when the reply's publication
    // and section agree with the destination's codes wherever both are
    // given.
    bool applyBookingReply(const Reader& reader, const umessage& reply);
    bool isReadOnly() const;

    // Where the message keeps values that resolution could not resolve:
    // from the publisher down, from the publication down, or nowhere.
    enum class Unresolved { none, fromPublisher, fromPublication };
    Unresolved unresolved() const { return mUnresolved; }
    // The name (else the code) of a pair key ("country", "publisher",
    // "publication" or "section") whose level holds no record; empty when
    // the level is resolved or the ticket names nothing there.
    ustring unresolvedName(const char* key) const;

    const std::shared_ptr<DBCountry>& country() const { return mCountry; }
    const std::shared_ptr<DBPublisher>& publisher() const { return mPublisher; }
    const std::shared_ptr<DBPublication>& publication() const { return mPublication; }
    const std::shared_ptr<DBSection>& section() const { return mSection; }
    const std::shared_ptr<DBMechSpec>& mechSpec() const { return mMechSpec; }
    const std::shared_ptr<DBSize>& size() const { return mSize; }
    const std::shared_ptr<DBStyle>& style() const { return mStyle; }
    const std::shared_ptr<DBColour>& colour() const { return mColour; }

  private:
    void resolveLevels(const Reader& reader);
    // Drops the records from the level down and leaves the message alone.
    void keepUnresolved(Unresolved from);
    void writePrinterMarksOfSpec();

    std::shared_ptr<DBCountry> mCountry;
    std::shared_ptr<DBPublisher> mPublisher;
    std::shared_ptr<DBPublication> mPublication;
    std::shared_ptr<DBSection> mSection;
    std::shared_ptr<DBMechSpec> mMechSpec;
    std::shared_ptr<DBSize> mSize;
    std::shared_ptr<DBStyle> mStyle;
    std::shared_ptr<DBColour> mColour;
    Unresolved mUnresolved = Unresolved::none;
};

// True when the destination's publisher or publication asks for the GWG
// ticket; false for a null destination.
bool usesGwgTicket(const BDestination* destination);

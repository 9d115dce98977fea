/*
 * Keeps a destination message and the database records behind it in step. Resolution goes from the
 * top level down, reading codes from the message, looking each up under the record above it, and
 * passing the result to a setter that writes code and name back. Clearing runs the same way:
 * dropping a publisher drops the publication, section, mechanical spec, size and style in turn.
 * mUnresolved marks a message whose lower levels are kept without records, and the setters consult
 * it to decide when those values must go. applyBookingReply writes a reply into the message first
 * and then resolves again.
 */
#include "ticketHandling/Destination.h"
#include "ticketHandling/MessageValues.h"

#include "utils/log/Logger.h"

#include <exception>

namespace {

using namespace ticketvalues;

using umessage_details::type_bool;
using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_string;

// An empty lookup result becomes a null pointer, which the setters take as "no record at this
// level".
template <class T> std::shared_ptr<T> shared(const tsu::optional<T>& value) {
    return value ? std::make_shared<T>(*value) : nullptr;
}

} // namespace

ustring styleWordOfCode(int32_t code) {
    return DBStyle::styleName(code);
}

// Searches the codes by their words, so styleName stays the single source of the mapping.
int32_t styleCodeOfWord(const ustring& word) {
    for (int32_t code = 1; code <= 6; ++code)
        if (DBStyle::styleName(code) == word)
            return code;
    return 0;
}

// Resolves at once, so a database error leaves the constructor as an exception. With a null reader
// the message is untouched and no record is held.
BDestination::BDestination(const Reader& reader, std::shared_ptr<umessage> destination)
    : WDestinationT(std::move(destination)) {
    resolve(reader);
}

void BDestination::resolve(const Reader& reader) {
    if (!reader)
        return;
    // Caught only to be logged. Levels set before the error keep their records.
    try {
        resolveLevels(reader);
    } catch (const std::exception& error) {
        TS_LOG_ERROR("BDestination::resolve") << "cannot resolve destination: " << error.what();
        throw;
    }
}

void BDestination::resolveLevels(const Reader& reader) {
    // One view of the database for all levels, and one lock for all lookups.
    const std::shared_ptr<void> view = reader->holdView();
    // Must be reset before the setters run. Otherwise a second resolve that now finds the
    // publisher would make setPublisher drop the kept values, erasing the publication code before
    // it is read below.
    mUnresolved = Unresolved::none;
    // A country chosen without a publisher is kept; a publisher of another
    // country replaces it below.
    const ustring countryCode = firstString("country");
    if (!countryCode.empty()) {
        std::vector<std::shared_ptr<DBCountry>> countries;
        reader->getCountries({countryCode}, countries);
        if (!countries.empty() && countries.front())
            setCountry(countries.front());
    }
    // An unknown publisher or publication ends the resolution: the levels
    // below keep what the ticket named instead of being cleared.
    const ustring publisherCode = firstString("publisher");
    if (!publisherCode.empty()) {
        auto publisher = shared(reader->getPublisherByCode(publisherCode));
        if (!publisher) {
            keepUnresolved(Unresolved::fromPublisher);
            return;
        }
        setPublisher(reader, std::move(publisher));
    }
    if (mPublisher) {
        const ustring code = firstString("publication");
        if (!code.empty()) {
            // Searched under the publisher's ID, so an equal code at another publisher is not
            // taken.
            auto publication = shared(reader->getPublicationByCode(mPublisher->publisherID, code));
            if (!publication) {
                keepUnresolved(Unresolved::fromPublication);
                return;
            }
            setPublication(reader, std::move(publication));
        }
    }
    if (mPublication) {
        const ustring code = firstString("section");
        // An unknown section is treated differently from an unknown publication: mSection becomes
        // null, the code stays in the message, and mUnresolved remains none. The check below then
        // ends the resolution.
        if (!code.empty())
            setSection(reader, shared(reader->getSectionByCode(mPublication->publicationID, code)));
    }
    if (!mSection || !mMechSpec)
        return;
    // Both values are read before setSize, which overwrites them.
    const ustring namedSize = firstString("namedSize");
    int columns = 0;
    mDestination->get_int("columns", 0, columns);
    // With neither columns nor a named size, setSize is not called and the ticket's free width and
    // depth stand.
    if (columns > 0 || !namedSize.empty())
        setSize(shared(reader->getSize(mMechSpec->mechSpecID, columns, namedSize)));
    // setSection has cleared the marks, and setSize, which would restore them, may not have run.
    writePrinterMarksOfSpec();
    setStyle(
        shared(reader->getStyle(mMechSpec->mechSpecID, styleCodeOfWord(firstString("style")))));
    // Read after setStyle on purpose: a found style other than 4 has just erased "colourName", so
    // no colour is looked up for it.
    const ustring colourName = firstString("colourName");
    if (!colourName.empty() && mPublisher)
        setColour(shared(reader->getColour(mPublisher->publisherID, colourName)));
}

// Resets the members directly because the clear methods would erase the message keys too. The
// country stays, and so does the publisher when only the publication is unknown.
void BDestination::keepUnresolved(Unresolved from) {
    if (from == Unresolved::fromPublisher)
        mPublisher.reset();
    mPublication.reset();
    mSection.reset();
    mMechSpec.reset();
    mSize.reset();
    mStyle.reset();
    mColour.reset();
    mUnresolved = from;
}

ustring BDestination::unresolvedName(const char* key) const {
    const ustring level(key);
    const bool resolved =
        (level == "country" && mCountry) || (level == "publisher" && mPublisher) ||
        (level == "publication" && mPublication) || (level == "section" && mSection);
    if (resolved)
        return ustring();
    // A pair holds the code first and the name second; an empty name falls back to the code.
    ustring name;
    if (mDestination->get_string(key, 1, name) && !name.empty())
        return name;
    return firstString(key);
}

// Clears first, so a spec whose mark size is 0 leaves no marks of an earlier spec behind.
void BDestination::writePrinterMarksOfSpec() {
    clearPrinterMarks();
    if (mMechSpec && mMechSpec->printerMarkSize > 0)
        setPrinterMarks(mMechSpec->printerMarkSize, mMechSpec->printerMarkOffset);
}

void BDestination::setCountry(std::shared_ptr<DBCountry> country) {
    // A publisher kept unresolved belongs to the ticket's own country:
    // another country drops it like a publisher of another country.
    if (mUnresolved == Unresolved::fromPublisher &&
        (!country || country->code != firstString("country")))
        clearPublisher();
    mCountry = std::move(country);
    // A null country drops the publisher too. With a held publisher of country "DE", setting "FR"
    // clears it and the levels below, while setting "DE" keeps them all.
    if (!mCountry || (mPublisher && mPublisher->countryCode != mCountry->code)) {
        mPublisher.reset();
        clearPublication();
        mDestination->erase("publisher");
    }
    if (!mCountry) {
        mDestination->erase("country");
        return;
    }
    setPair("country", mCountry->code, mCountry->name);
}

void BDestination::setPublisher(const Reader& reader, std::shared_ptr<DBPublisher> publisher) {
    // Kept values go with any publisher but the one that was resolved.
    const bool dropKept =
        mUnresolved != Unresolved::none &&
        (!publisher || !mPublisher || mPublisher->publisherID != publisher->publisherID);
    mPublisher = std::move(publisher);
    // This must happen before setCountry is called below. While mUnresolved is still
    // fromPublisher, setCountry could clear the publisher just assigned; clearPublication resets
    // that state.
    if (dropKept || !mPublisher ||
        (mPublication && mPublication->publisherID != mPublisher->publisherID))
        clearPublication();
    if (!mPublisher)
        return;
    if ((!mCountry || mCountry->code != mPublisher->countryCode) && reader) {
        std::vector<std::shared_ptr<DBCountry>> countries;
        reader->getCountries({mPublisher->countryCode}, countries);
        // The country's code matches the publisher's, so setCountry keeps it.
        if (!countries.empty() && countries.front())
            setCountry(countries.front());
    }
    setPublisherPair(mPublisher->code, mPublisher->name);
}

void BDestination::setPublication(const Reader& reader,
                                  std::shared_ptr<DBPublication> publication) {
    // The section and size kept unresolved do not belong to a chosen
    // publication; its publisher replaces a kept one below.
    if (publication && mUnresolved != Unresolved::none) {
        // Reset before setPublisher is called below, which would otherwise treat the new
        // publication as a kept value and clear it.
        mUnresolved = Unresolved::none;
        clearSection();
    }
    mPublication = std::move(publication);
    if (!mPublication || (mSection && mSection->publicationID != mPublication->publicationID))
        clearSection();
    if (!mPublication)
        return;
    if ((!mPublisher || mPublisher->publisherID != mPublication->publisherID) && reader) {
        // setPublisher can reset mPublication, so held keeps the record alive meanwhile. A
        // publisher found by this ID matches the publication and leaves it in place.
        auto held = mPublication;
        setPublisher(reader, shared(reader->getPublisherByID(held->publisherID)));
        if (!mPublication)
            return; // the publisher is unknown: the publication is dropped again
    }
    setPublicationPair(mPublication->code, mPublication->name);
}

// Does not check which publication the section belongs to, so the publication is to be set first.
// A null section leaves the mechanical spec and the size alone; clearSection drops those as well.
void BDestination::setSection(const Reader& reader, std::shared_ptr<DBSection> section) {
    clearPrinterMarks();
    mSection = std::move(section);
    if (!mSection)
        return;
    // The spec is fetched only when the held one differs, so moving between sections that share a
    // spec keeps size and style.
    if ((!mMechSpec || mMechSpec->mechSpecID != mSection->mechSpecID) && reader)
        setMechSpec(shared(reader->getMechSpec(mSection->mechSpecID)));
    setSectionPair(mSection->code, mSection->name);
}

// The overloads for optionals take a reader's lookup result directly; an empty one acts like a
// null record.
void BDestination::setPublisher(const Reader& reader, const tsu::optional<DBPublisher>& publisher) {
    setPublisher(reader, shared(publisher));
}
void BDestination::setPublication(const Reader& reader,
                                  const tsu::optional<DBPublication>& publication) {
    setPublication(reader, shared(publication));
}
void BDestination::setSection(const Reader& reader, const tsu::optional<DBSection>& section) {
    setSection(reader, shared(section));
}

void BDestination::setMechSpec(std::shared_ptr<DBMechSpec> spec) {
    clearPrinterMarks();
    mMechSpec = std::move(spec);
    // When no size is held, a new spec does not call setSize, so the ticket's columns and named
    // size survive until resolveLevels reads them. The style below works the same way.
    if (!mMechSpec || (mSize && mSize->mechSpecID != mMechSpec->mechSpecID))
        setSize(nullptr);
    if (!mMechSpec || (mStyle && mStyle->mechSpecID != mMechSpec->mechSpecID))
        setStyle(nullptr);
}

void BDestination::setSize(std::shared_ptr<DBSize> size) {
    // Erased up front because "typeIndent" is appended value by value below; old values would
    // otherwise stay in front of the new four.
    for (const char* key : {"bleed", "typeIndent", "printerMarkSize", "printerMarkOffset"})
        mDestination->erase(key);
    mSize = std::move(size);
    if (mSize) {
        // Only a fixed dimension is imposed. For a size with fixed width and free depth, the
        // ticket keeps its own depth.
        if (mSize->fixedDepth)
            replaceDouble(*mDestination, "depth", mSize->depth);
        if (mSize->fixedWidth)
            replaceDouble(*mDestination, "width", mSize->width);
        replaceInt(*mDestination, "columns", mSize->columns);
        setNamedSize(mSize->name);
        mDestination->erase("requires2DPSFiles");
        mDestination->append<bool>("requires2DPSFiles", type_bool, mSize->requires2DPSFiles);
        if (mSize->bleedLeft > 0 || mSize->bleedTop > 0 || mSize->bleedRight > 0 ||
            mSize->bleedBottom > 0)
            setBleed(mSize->bleedLeft, mSize->bleedTop, mSize->bleedRight, mSize->bleedBottom);
        for (double indent : {mSize->typeLeft, mSize->typeTop, mSize->typeRight, mSize->typeBottom})
            mDestination->append<double>("typeIndent", type_double, indent, true);
    } else {
        // Without a size the columns become 0 and the name empty, but width and depth stay as they
        // were.
        replaceInt(*mDestination, "columns", 0);
        mDestination->erase("requires2DPSFiles");
        mDestination->append<bool>("requires2DPSFiles", type_bool, false);
        setNamedSize(ustring());
    }
    // The marks belong to the spec and not to the size, so they are written for a null size too.
    if (mMechSpec && mMechSpec->printerMarkSize > 0)
        setPrinterMarks(mMechSpec->printerMarkSize, mMechSpec->printerMarkOffset);
}

void BDestination::setStyle(std::shared_ptr<DBStyle> style) {
    mStyle = std::move(style);
    if (!mStyle) {
        mDestination->erase("style");
        return;
    }
    setStyleName(styleWordOfCode(mStyle->style));
    // Style 4 is the one that keeps a colour. For other styles a held colour record stays but
    // loses its name, and since the record is shared, every other holder sees that change.
    if (mStyle->style != 4) {
        mDestination->erase("colourName");
        mDestination->erase("colourMakeup");
        if (mColour)
            mColour->name = ustring();
    }
}

void BDestination::setColour(std::shared_ptr<DBColour> colour) {
    mColour = std::move(colour);
    mDestination->erase("colourName");
    mDestination->erase("colourMakeup");
    if (!mColour)
        return;
    setColourName(mColour->name);
    // Four values in the order cyan, magenta, yellow, black; readers must go by position.
    for (int value : {mColour->cyan, mColour->magenta, mColour->yellow, mColour->black})
        mDestination->append<int>("colourMakeup", type_int, value, true);
}

void BDestination::clearPublisher() {
    mPublisher.reset();
    clearPublication();
    mDestination->erase("publisher");
}

// Also ends the unresolved state, because the values that were kept below this level are erased
// here.
void BDestination::clearPublication() {
    mUnresolved = Unresolved::none;
    mPublication.reset();
    clearSection();
    mDestination->erase("publication");
}

void BDestination::clearSection() {
    mSection.reset();
    mDestination->erase("section");
    // Dropping the spec drops size and style in turn, which also takes bleed, type indents,
    // printer marks and the style word out of the message.
    setMechSpec(nullptr);
}

std::shared_ptr<umessage> BDestination::databaseCheckSettings(const Reader& reader) const {
    if (!mMechSpec || !mPublisher)
        return nullptr;
    auto profile = std::make_shared<umessage>();
    profile->set_what(mPublication ? mPublication->name : ustring());
    // Without a reader the profile carries a name but no "checks".
    if (reader) {
        auto settings = reader->getMechSpecSettings(*mMechSpec);
        // Works on a copy so that adding "all" does not alter the reader's settings. A spec
        // without settings gets "all" alone.
        auto checks = std::make_shared<umessage>(settings ? *settings : umessage());
        umessage all;
        all.append<ustring>("sev", type_string, ustring("ignore"));
        checks->add_message_copy("all", all);
        profile->append<umessage>("checks", umessage_details::type_message, checks);
    }
    return profile;
}

// The reply overwrites the message even where it disagrees: with section "A" held and "B" in the
// reply, the result is false but the section is now "B". If resolve throws, the message has
// already been changed and carries no "ro".
bool BDestination::applyBookingReply(const Reader& reader, const umessage& reply) {
    mDestination->erase("ro");
    bool matched = true;
    double bleed[4] = {-1, -1, -1, -1};
    for (const auto& [key, values] : reply) {
        ustring text;
        if (key == "publication" && reply.get_string(key, 0, text)) {
            const ustring current = firstString("publication");
            if (!current.empty())
                matched = matched && text == current;
            // The name is written empty; resolve fills it in when the database knows the code.
            setPublicationPair(text, ustring());
        } else if (key == "section" && reply.get_string(key, 0, text)) {
            const ustring current = firstString("section");
            if (!current.empty())
                matched = matched && text == current;
            setSectionPair(text, ustring());
        } else if (key == "style" && reply.get_string(key, 0, text)) {
            setStyleName(text);
        } else if (key == "colour_name" && reply.get_string(key, 0, text)) {
            // Exactly six parts separated by dots mean that the first is the name: "Red.a.b.c.d.e"
            // gives "Red", while "Red.5" is kept whole.
            const auto parts = ustring::split(text, '.');
            setColourName(parts.size() == 6 ? parts.front() : text);
        } else if (key == "namedSize" && reply.get_string(key, 0, text)) {
            setNamedSize(text);
        } else if (key == "columns") {
            int columns = 0;
            // A column count of 0 is ignored and the destination's own count stays.
            if (reply.get_int(key, 0, columns) && columns != 0)
                replaceInt(*mDestination, "columns", columns);
        } else if (key == "width" || key == "depth") {
            mDestination->erase(key);
            for (uint64_t i = 0; i < values->size(); ++i) {
                double value = 0;
                if (reply.get_double(key, i, value))
                    mDestination->append<double>(key, type_double, value);
            }
        } else if (key == "bleed") {
            // The values are held back until after resolve, because setSize erases "bleed".
            mDestination->erase("bleed");
            for (uint64_t i = 0; i < 4 && i < values->size(); ++i)
                reply.get_double(key, i, bleed[i]);
        } else if (key == "userFields") {
            std::shared_ptr<umessage> fields;
            if (!reply.get_message_ptr(key, 0, fields) || !fields)
                continue;
            for (const auto& [code, entry] : *fields) {
                std::shared_ptr<umessage> field;
                ustring value;
                if (!fields->get_message_ptr(code, 0, field) || !field ||
                    !field->get_string("value", 0, value) || value.empty())
                    continue;
                umessage copy = *field;
                copy.erase("ro");
                // Values from the booking are locked for editing, except in the field "BkNo". The
                // old flag is erased first so that only one remains.
                copy.append<bool>("ro", type_bool, code != "BkNo");
                setUserField(code, &copy);
            }
        }
    }
    // Turns the codes just written into records. A fixed size found here replaces the reply's
    // width or depth.
    resolve(reader);
    // Written only when all four values were read; -1 marks one that was not. A partial bleed
    // therefore leaves whatever the size supplied.
    if (bleed[0] != -1 && bleed[1] != -1 && bleed[2] != -1 && bleed[3] != -1)
        setBleed(bleed[0], bleed[1], bleed[2], bleed[3]);
    if (matched)
        mDestination->append<bool>("ro", type_bool, true);
    return matched;
}

// Either a matched booking reply ("ro") or a non-empty "dtkey" locks the destination.
bool BDestination::isReadOnly() const {
    bool readOnly = false;
    if (mDestination->get_bool("ro", 0, readOnly) && readOnly)
        return true;
    return !firstString("dtkey").empty();
}

bool usesGwgTicket(const BDestination* destination) {
    if (!destination)
        return false;
    // Asks the held records only, so with an unresolved publication the publisher alone decides.
    return (destination->publisher() && destination->publisher()->use_gwg_ticket) ||
           (destination->publication() && destination->publication()->use_gwg_ticket);
}

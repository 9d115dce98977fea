/*
 * Fills the lookup lists of six destination fields from the database and writes the chosen row
 * back into the destination. The fields follow one path: loadRecords narrows the list by what the
 * destination holds, matchesDestination recognises the current record, and applyChoice writes or
 * clears the value and tells finishChoice whether anything changed. The fields meet in the
 * destination, which each method fetches anew, so a choice in one alters what another lists at its
 * next load. Publisher, publication and section rows are only keys to a full record, which is read
 * again before it is written.
 */
#include "ticketEditor/FFReference.h"

#include "app/TSApplication.h"
#include "ticketEditor/DestinationModelQt.h"
#include "ticketEditor/InfoPages.h"
#include "ticketHandling/Destination.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/geom/UUnitsLocalised.h"
#include "utils/string/StringTableQt.h"

#include <QLineEdit>

namespace {

// Returned by reference so that the setter can replace the source in place. As a function-local
// static it is built on first use, whatever the order of static initialisation.
std::function<std::shared_ptr<TSDBReader>()>& readerSource() {
    static std::function<std::shared_ptr<TSDBReader>()> source;
    return source;
}

// Every column of the two records is equal.
template <class R> bool sameRecord(const R& a, const R& b) {
    // The columns come from the record type's own descriptors, so a member without a descriptor
    // takes no part in the comparison.
    for (const DBFieldDescriptor& d : R::fieldDescriptors())
        if (a.getColumn(d.localColumn) != b.getColumn(d.localColumn))
            return false;
    return true;
}

QString headerText(const char* key, const char* table) {
    return localised_qstring(key, table);
}

} // namespace

std::shared_ptr<TSDBReader> editorDatabaseReader() {
    // An empty std::function tests false, which is how clearing the source falls back to the
    // application. Without an application the result is null, so callers test the reader before
    // using it.
    if (readerSource())
        return readerSource()();
    return theApplication ? theApplication->openDatabaseReader() : nullptr;
}

void setEditorDatabaseReaderSource(std::function<std::shared_ptr<TSDBReader>()> source) {
    readerSource() = std::move(source);
}

QString notInLocalDatabaseText(const ustring& value) {
    // The value goes in after translation, so each language can place it where its sentence needs
    // it. A "%1" inside the value itself is not expanded again.
    return localised_qstring("%1 (not in the local database)", "lookup")
        .replace(QLatin1String("%1"), toQString(value));
}

// ---- FFCountry

FFCountry::FFCountry(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFReferenceT<DBCountry>(model, "Country", lookupTable) {
    headers.push_back(headerText("Country", "metadata"));
}

ustring FFCountry::code() const {
    return "country";
}

ustring FFCountry::recordName(const DBCountry& record) const {
    return record.name;
}

void FFCountry::loadRecords() {
    // Cleared before the reader is asked for, so that a missing database leaves an empty list and
    // not the records of an earlier load.
    records.clear();
    if (const auto reader = editorDatabaseReader())
        reader->getChosenCountries(records);
}

bool FFCountry::matchesDestination(const DBCountry& record) const {
    const auto d = destination();
    // The code identifies a country; a name that differs between the destination and the database
    // does not prevent a match.
    return d && d->country() && d->country()->code == record.code;
}

ustring FFCountry::keptValue() const {
    const auto d = destination();
    return d ? d->unresolvedName("country") : ustring();
}

void FFCountry::loadFromDestination() {
    const auto d = destination();
    // The empty text only matters when nothing is kept: showValue puts a kept name, marked, in
    // place of whatever is passed here.
    showValue(d && d->country() ? d->country()->name : ustring());
}

void FFCountry::applyChoice(int row) {
    const auto d = destination();
    if (!d) {
        loadFromDestination();
        return;
    }
    // Has to come before any write. With no row chosen and the marked text untouched, the else
    // branch below would otherwise clear the kept name.
    if (keepsShownValue(row))
        return;
    const auto& record = recordAtRow(row);
    bool changed = false;
    if (record) {
        // Compared before setCountry, which replaces the very value compared against. Choosing SE
        // while SE is held gives false; choosing it while only an unresolved name is kept gives
        // true, because no country record is held.
        changed = !d->country() || d->country()->code != record->code;
        // The destination gets a copy of its own, so it does not share an object with the list's
        // records.
        d->setCountry(std::make_shared<DBCountry>(*record));
    } else {
        // A kept name counts as something to drop even though country() is null, so clearing it
        // also reloads the other fields. keptValue has to be read before setCountry(nullptr).
        changed = d->country() || !keptValue().empty();
        d->setCountry(nullptr);
    }
    finishChoice(changed);
}

// ---- FFPublisher

FFPublisher::FFPublisher(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFReferenceT<DBPublisherBasic>(model, "publisher", lookupTable) {
    headers.push_back(headerText("Publisher", "lookup"));
}

ustring FFPublisher::code() const {
    return "publisher";
}

bool FFPublisher::isMandatory() const {
    return true;
}

ustring FFPublisher::recordName(const DBPublisherBasic& record) const {
    const auto d = destination();
    // Depends on the destination as well as the record: with a country held the code would add
    // nothing, without one it tells publishers of the same name apart. Name "North" and code "se"
    // give "North, SE".
    if (d && d->country())
        return record.name;
    return record.name + ", " + record.countryCode.upper();
}

void FFPublisher::loadRecords() {
    records.clear();
    const auto d = destination();
    const auto reader = editorDatabaseReader();
    if (!d || !reader)
        return;
    // Stays empty when the destination has no country, so the query is then given no country to
    // narrow by.
    std::vector<ustring> codes;
    if (d->country())
        codes.push_back(d->country()->code);
    reader->getPublishers(codes, records);
}

bool FFPublisher::matchesDestination(const DBPublisherBasic& record) const {
    const auto d = destination();
    return d && d->publisher() && d->publisher()->publisherID == record.publisherID;
}

ustring FFPublisher::keptValue() const {
    const auto d = destination();
    return d ? d->unresolvedName("publisher") : ustring();
}

void FFPublisher::loadFromDestination() {
    const auto d = destination();
    showValue(d && d->publisher() ? d->publisher()->name : ustring());
}

void FFPublisher::applyChoice(int row) {
    const auto d = destination();
    if (!d) {
        loadFromDestination();
        return;
    }
    if (keepsShownValue(row))
        return;
    const auto& record = recordAtRow(row);
    const auto reader = editorDatabaseReader();
    tsu::optional<DBPublisher> found;
    // The row holds only the basic record, so the full one is read by its ID. When the row has no
    // record, there is no reader or the ID is no longer found, found stays empty and the choice is
    // handled as a blank one.
    if (record && reader)
        found = reader->getPublisherByID(record->publisherID);
    bool changed = false;
    if (found) {
        // The IDs decide, so choosing the held publisher again is no change even if its other data
        // differ; setPublisher still writes the record just read.
        changed = !d->publisher() || d->publisher()->publisherID != found->publisherID;
        d->setPublisher(reader, std::make_shared<DBPublisher>(*found));
    } else {
        changed = d->publisher() || !keptValue().empty();
        d->clearPublisher();
    }
    finishChoice(changed);
}

QString FFPublisher::infoHtmlForRow(int row) {
    const auto& record = recordAtRow(row);
    const auto reader = editorDatabaseReader();
    if (!record || !reader)
        return QString();
    // Read from the database on each call, since the page is built from the full publisher and the
    // list row is only a DBPublisherBasic.
    const auto publisher = reader->getPublisherByID(record->publisherID);
    return publisher ? publisherInfoHtml(*publisher) : QString();
}

// ---- FFPublication

FFPublication::FFPublication(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFReferenceT<DBPublisherPublication>(model, "publication", lookupTable) {
    headers.push_back(headerText("Publication", "lookup"));
}

ustring FFPublication::code() const {
    return "publication";
}

bool FFPublication::isMandatory() const {
    return true;
}

// This is the text to filter by; choiceText builds the text to show, with other separators and the
// country code. A change to one does not reach the other.
ustring FFPublication::recordName(const DBPublisherPublication& record) const {
    const auto d = destination();
    if (d && d->publisher())
        return record.publicationName;
    return record.publicationName + " " + record.publisherName;
}

ustring FFPublication::choiceText(int row, int) const {
    const auto& record = recordAtRow(row);
    if (!record)
        return ustring();
    ustring text = record->publicationName;
    const auto d = destination();
    // A row with publisherID 0 keeps the bare name. Otherwise "Herald" of "North" in "se" reads
    // "Herald, North, SE" with neither publisher nor country held, "Herald, North" with only the
    // country held, and "Herald" with the publisher held.
    if (d && !d->publisher() && record->publisherID != 0) {
        text += ", " + record->publisherName;
        if (!d->country())
            text += ", " + record->countryCode.upper();
    }
    return text;
}

void FFPublication::loadRecords() {
    records.clear();
    const auto reader = editorDatabaseReader();
    if (!reader)
        return;
    const auto d = destination();
    // A held publisher takes precedence over the country. With neither, or with no destination at
    // all, the country query gets an empty code, so unlike the publisher list this one is queried
    // even without a destination.
    if (d && d->publisher())
        reader->getPublicationsOfPublisher(d->publisher()->publisherID, records);
    else
        reader->getPublicationsOfCountry(d && d->country() ? d->country()->code : ustring(),
                                         records);
}

bool FFPublication::matchesDestination(const DBPublisherPublication& record) const {
    const auto d = destination();
    return d && d->publication() && d->publication()->publicationID == record.publicationID;
}

ustring FFPublication::keptValue() const {
    const auto d = destination();
    return d ? d->unresolvedName("publication") : ustring();
}

void FFPublication::loadFromDestination() {
    const auto d = destination();
    showValue(d && d->publication() ? d->publication()->name : ustring());
}

void FFPublication::applyChoice(int row) {
    const auto d = destination();
    if (!d) {
        loadFromDestination();
        return;
    }
    if (keepsShownValue(row))
        return;
    const auto& record = recordAtRow(row);
    const auto reader = editorDatabaseReader();
    tsu::optional<DBPublication> found;
    if (record && reader)
        found = reader->publicationById(record->publicationID);
    bool changed = false;
    if (found) {
        // Whole records are compared here, not just IDs: choosing the same publication again after
        // its database record was edited counts as a change and reloads every field.
        changed = !d->publication() || !sameRecord(*d->publication(), *found);
        d->setPublication(reader, std::make_shared<DBPublication>(*found));
    } else {
        changed = d->publication() || !keptValue().empty();
        d->clearPublication();
    }
    finishChoice(changed);
}

QString FFPublication::infoHtmlForRow(int row) {
    const auto& record = recordAtRow(row);
    const auto reader = editorDatabaseReader();
    if (!record || !reader)
        return QString();
    const auto publication = reader->publicationById(record->publicationID);
    return publication ? publicationInfoHtml(*publication) : QString();
}

// ---- FFSection

FFSection::FFSection(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFReferenceT<DBSectionBasic>(model, "section", lookupTable) {
    headers.push_back(headerText("Section name", "lookup"));
}

ustring FFSection::code() const {
    return "section";
}

bool FFSection::isMandatory() const {
    return true;
}

ustring FFSection::recordName(const DBSectionBasic& record) const {
    return record.name;
}

void FFSection::loadRecords() {
    records.clear();
    const auto d = destination();
    const auto reader = editorDatabaseReader();
    // Sections are listed only within a publication; until the destination holds one, the list
    // stays empty.
    if (d && d->publication() && reader)
        reader->sectionsOfPublication(d->publication()->publicationID, records);
}

bool FFSection::matchesDestination(const DBSectionBasic& record) const {
    const auto d = destination();
    // A section is looked up by publication and code together. Comparing the code alone is enough
    // here because the list was loaded for the destination's own publication.
    return d && d->section() && d->section()->code == record.code;
}

ustring FFSection::keptValue() const {
    const auto d = destination();
    return d ? d->unresolvedName("section") : ustring();
}

void FFSection::loadFromDestination() {
    const auto d = destination();
    showValue(d && d->section() ? d->section()->name : ustring());
}

void FFSection::applyChoice(int row) {
    const auto d = destination();
    if (!d) {
        loadFromDestination();
        return;
    }
    if (keepsShownValue(row))
        return;
    const auto& record = recordAtRow(row);
    const auto reader = editorDatabaseReader();
    tsu::optional<DBSection> found;
    // The publication is tested again because the lookup needs its ID as well as the code; without
    // it the choice ends in the clearing branch.
    if (record && reader && d->publication())
        found = reader->getSectionByCode(d->publication()->publicationID, record->code);
    bool changed = false;
    if (found) {
        changed = !d->section() || d->section()->code != found->code;
        d->setSection(reader, std::make_shared<DBSection>(*found));
    } else {
        changed = d->section() || !keptValue().empty();
        d->clearSection();
    }
    finishChoice(changed);
}

QString FFSection::infoHtmlForRow(int row) {
    const auto& record = recordAtRow(row);
    const auto d = destination();
    const auto reader = editorDatabaseReader();
    if (!record || !d || !d->publication() || !reader)
        return QString();
    const auto section = reader->getSectionByCode(d->publication()->publicationID, record->code);
    return section ? sectionInfoHtml(*section) : QString();
}

// ---- FFStyle

FFStyle::FFStyle(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFReferenceT<DBStyle>(model, "style", lookupTable) {
    headers.push_back(headerText("style", "metadata"));
}

ustring FFStyle::code() const {
    return "style";
}

bool FFStyle::isMandatory() const {
    return true;
}

ustring FFStyle::recordName(const DBStyle& record) const {
    const ustring word = DBStyle::styleName(record.style);
    // An empty word is returned as it is, so that the string table is never asked for an empty
    // key.
    return word.empty() ? word : toUstring(localised_qstring(word, "styleNames"));
}

void FFStyle::loadRecords() {
    records.clear();
    const auto d = destination();
    const auto reader = editorDatabaseReader();
    // The styles hang on the mechanical specification, so a destination with a publication but no
    // specification lists none.
    if (d && d->mechSpec() && reader)
        reader->stylesOfMechSpec(d->mechSpec()->mechSpecID, records);
}

bool FFStyle::matchesDestination(const DBStyle& record) const {
    const auto d = destination();
    return d && d->style() && d->style()->style == record.style;
}

ustring FFStyle::keptValue() const {
    const auto d = destination();
    // Reads the ticket's own style word where the other reference fields ask for an unresolved
    // name, so a held style record has to be ruled out here first.
    if (!d || d->style())
        return ustring();
    const ustring word = d->firstString("style");
    // A word without a style code is shown as written. A known word is translated from the same
    // table as recordName, so the kept text reads like the list's entries.
    if (styleCodeOfWord(word) == 0)
        return word;
    return toUstring(localised_qstring(word, "styleNames"));
}

void FFStyle::loadFromDestination() {
    const auto d = destination();
    showValue(d && d->style() ? recordName(*d->style()) : ustring());
}

void FFStyle::applyChoice(int row) {
    const auto d = destination();
    if (!d) {
        loadFromDestination();
        return;
    }
    if (keepsShownValue(row))
        return;
    const auto& record = recordAtRow(row);
    bool changed = false;
    if (record) {
        // Compares the whole record, while matchesDestination compares only the style number. A
        // row can therefore be the current choice and still count as a change when its other data
        // differ.
        changed = !d->style() || !(*d->style() == *record);
        d->setStyle(std::make_shared<DBStyle>(*record));
    } else {
        changed = d->style() || !keptValue().empty();
        d->setStyle(nullptr);
    }
    finishChoice(changed);
}

// ---- FFSizeName

FFSizeName::FFSizeName(LookupTicketModel* model, QAbstractItemView* lookupTable)
    : FFReferenceT<SizeNameData>(model, "Size", lookupTable) {
    // The order of these headers fixes the column numbers that columnText answers: 0 the name, 1
    // the height, 2 the width.
    headers.push_back(headerText("Size", "metadata"));
    headers.push_back(headerText("Height", "lookup"));
    headers.push_back(headerText("Width", "lookup"));
}

ustring FFSizeName::code() const {
    return "size_name";
}

ustring FFSizeName::sizeName(const DBSize& size) {
    // The column count wins over a name: 3 columns and the name "Quarter" give "3 columns".
    if (size.columns > 0)
        return toUstring(localised_qstring("%1 columns", "lookup")
                             .replace(QLatin1String("%1"), QString::number(size.columns)));
    return size.name;
}

ustring FFSizeName::columnText(const SizeNameData& record, int column) const {
    if (!record.size)
        return ustring();
    const DBSize& size = *record.size;
    // The depth is both the fixed value and the limit, and 0 means no limit. When not fixed, a
    // depth of 200 reads "Up to" 200 and a depth of 0 reads "Any"; the width below works the same
    // way.
    if (column == 1)
        return toUstring(sizeLimitText(size.fixedDepth, size.depth, size.bleedTop, size.bleedBottom,
                                       size.depth != 0, size.depth));
    if (column == 2)
        return toUstring(sizeLimitText(size.fixedWidth, size.width, size.bleedLeft, size.bleedRight,
                                       size.width != 0, size.width));
    ustring text;
    // Tells equal sizes of different sections apart, as in "Sport : 3 columns". Sizes from the
    // destination's own specification carry no section name and get no prefix.
    if (!record.sectionName.empty())
        text = record.sectionName + " : ";
    return text + sizeName(size);
}

ustring FFSizeName::choiceText(int row, int column) const {
    const auto& record = recordAtRow(row);
    return record ? columnText(*record, column) : ustring();
}

ustring FFSizeName::recordName(const SizeNameData& record) const {
    if (!record.size)
        return ustring();
    // Height and width are part of the filter text, so a size can be found by its measures. The
    // section name is left out, because sizeName is used here and not column 0.
    return sizeName(*record.size) + " " + columnText(record, 1) + " " + columnText(record, 2);
}

void FFSizeName::loadRecords() {
    records.clear();
    const auto d = destination();
    const auto reader = editorDatabaseReader();
    if (!d || !reader)
        return;
    std::vector<std::shared_ptr<DBSize>> sizes;
    // The destination's own specification decides when there is one. Its records keep empty
    // section texts, which later makes writeSize leave the section alone.
    if (d->mechSpec()) {
        reader->sizesOfMechSpec(d->mechSpec()->mechSpecID, sizes);
        for (auto& size : sizes) {
            auto record = std::make_shared<SizeNameData>();
            record->size = std::move(size);
            records.push_back(std::move(record));
        }
        return;
    }
    if (!d->publication())
        return;
    std::vector<std::shared_ptr<DBSectionBasic>> sections;
    reader->sectionsOfPublication(d->publication()->publicationID, sections);
    for (const auto& section : sections) {
        if (!section)
            continue;
        // The loop below moves the pointers out and leaves null entries behind, so the vector is
        // emptied before each section's sizes are read.
        sizes.clear();
        reader->sizesOfMechSpec(section->mechSpecID, sizes);
        for (auto& size : sizes) {
            auto record = std::make_shared<SizeNameData>();
            record->size = std::move(size);
            record->publicationID = section->publicationID;
            // Publication ID and section code are kept together because writeSize needs both to
            // find the section again.
            record->sectionCode = section->code;
            record->sectionName = section->name;
            records.push_back(std::move(record));
        }
    }
}

bool FFSizeName::matchesDestination(const SizeNameData& record) const {
    const auto d = destination();
    // The section plays no part, so when two sections list an equal size, the first one listed is
    // taken as the current choice.
    return d && d->size() && record.size && *record.size == *d->size();
}

int64_t FFSizeName::findCurrentChoice() {
    loadRecords();
    // The filter names belong to the records just replaced and would no longer fit them row by
    // row.
    filterNames.clear();
    // Kept values need no test of their own: keptValue is empty whenever a size is held, and
    // without a held size no record matches, so the result is -1.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i] && matchesDestination(*records[i]))
            return static_cast<int64_t>(i);
    return -1;
}

void FFSizeName::activate() {
    bindLookupTable();
}

ustring FFSizeName::keptValue() const {
    const auto d = destination();
    if (!d || d->size())
        return ustring();
    // A named size comes before a column count, so the count is read only when the ticket gives no
    // name.
    const ustring name = d->firstString("namedSize");
    if (!name.empty())
        return name;
    // A temporary size that carries just the column count, so that sizeName words it as in the
    // list. A count of 0 keeps nothing.
    DBSize size;
    d->message()->get_int("columns", 0, size.columns);
    return size.columns > 0 ? sizeName(size) : ustring();
}

void FFSizeName::loadFromDestination() {
    const auto d = destination();
    showValue(d && d->size() ? sizeName(*d->size()) : ustring());
    if (!edit)
        return;
    // The same three conditions under which applyChoice takes a blank as a custom size. The two
    // have to stay in step, or the hint would promise something a blank does not do.
    const bool custom = d && d->section() && d->mechSpec() && d->mechSpec()->allowVariableJobSizes;
    edit->setPlaceholderText(custom ? localised_qstring("Leave blank for custom size", "sizeNames")
                                    : QString());
}

// Expects a destination, which applyChoice has tested before calling. An equal size returns early,
// before the section is looked at.
bool FFSizeName::writeSize(const SizeNameData& record) {
    const auto d = destination();
    if (d->size() && record.size && *d->size() == *record.size)
        return false;
    // The size's section is taken only when the database still has it; a
    // section that is not found leaves the destination's section as it is.
    if (!record.sectionCode.empty()) {
        const auto reader = editorDatabaseReader();
        tsu::optional<DBSection> section;
        if (reader)
            section = reader->getSectionByCode(record.publicationID, record.sectionCode);
        if (section)
            d->setSection(reader, section);
    }
    // Written after the section, so that nothing setSection does to the destination can undo the
    // new size.
    d->setSize(record.size);
    return true;
}

void FFSizeName::applyChoice(int row) {
    const auto d = destination();
    if (!d) {
        loadFromDestination();
        return;
    }
    if (keepsShownValue(row))
        return;
    const auto& record = recordAtRow(row);
    bool changed = false;
    if (record) {
        changed = writeSize(*record);
    } else {
        // A blank size is a custom size where the mechanical spec allows
        // variable sizes; elsewhere the one open-dimension choice left is
        // taken.
        const bool variable = d->section() && d->mechSpec() && d->mechSpec()->allowVariableJobSizes;
        // Row -1 stands for no record, so only is empty unless exactly one choice is listed.
        const auto& only = choiceCount() == 1 ? recordAtRow(0) : recordAtRow(-1);
        // One open dimension is enough: a fixed width with an open height is taken, while a size
        // fixed in both is not and the blank clears the size.
        if (!variable && only && only->size &&
            !(only->size->fixedWidth && only->size->fixedDepth)) {
            writeSize(*only);
            // Set whatever writeSize returns, so blanking the editor reloads every field even when
            // the one size was already held.
            changed = true;
        } else {
            changed = d->size() || !keptValue().empty();
            // The destination is written only when a size or a kept text is there to drop; a blank
            // that was blank before leaves it untouched.
            if (changed)
                d->setSize(nullptr);
        }
    }
    finishChoice(changed);
}

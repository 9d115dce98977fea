// Reference-data fields over the fixture database: the list texts with and
// without country or publisher, the cascades of a choice through the
// destination (one changeAffectingAllFields per real change, none when the
// same value is chosen again), sizes listed over a publication's sections,
// the blank-size rule, and the model tester on every field.
#include "ticketEditor/FFReference.h"

#include "ticketHandling/Destination.h"

#include "editor_fixture.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace editortest;

namespace referencefieldtest {

// Gives the reference-field tests two ways to drive a field: listed and filtered call its choice
// methods directly, while choose goes through the shared table as a user would. stored then reads
// the ticket message, so a test can compare it with the Destination object in memory.
class ReferenceField : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The source is a callback rather than a fixed reader, so a test can swap it midway to act
        // as if there were no database. The lambda reads the member reader at each call and
        // captures this, so it must not stay installed longer than the fixture lives.
        setEditorDatabaseReaderSource([this] { return reader; });
    }
    void TearDown() override {
        // Removed before the base teardown, because a source left installed would hold a dangling
        // pointer to this fixture when the next test runs.
        setEditorDatabaseReaderSource(nullptr);
        EditorTest::TearDown();
    }
    // The argument is a JSON fragment spliced in right after the identifier, so it must be empty
    // or start with a comma: ,"publisher":"HRB" gives one destination object with two members.
    void loadOne(const std::string& destination) {
        load(R"({"destinations":[{"identifier":"a")" + destination + "}]}");
    }
    // Column texts of the field's current choices, sorted.
    static std::vector<ustring> listed(FFWithLookup& field, int column = 0) {
        field.findCurrentChoice();
        field.rebuildChoices(ustring());
        std::vector<ustring> texts;
        for (int r = 0; r < field.rowCount(); ++r)
            texts.push_back(field.choiceText(r, column));
        // Sorting makes the comparison independent of row order, so a wrong order goes unnoticed
        // here; TypedFilterKeepsTheNaturalOrder checks the order through the table instead.
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // Texts of the choices the typed filter keeps, sorted.
    static std::vector<ustring> filtered(FFWithLookup& field, const char* filter) {
        field.findCurrentChoice();
        field.rebuildChoices(filter);
        std::vector<ustring> texts;
        for (int r = 0; r < field.rowCount(); ++r)
            texts.push_back(field.choiceText(r, 0));
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // Activates the field, selects the row showing the text (none for an
    // empty text, with the editor cleared) and leaves the field; the number
    // of changeAffectingAllFields it emitted.
    int choose(FFWithLookup& field, const char* text) {
        // The spy exists before enter and is read after leave, so a signal sent while entering,
        // selecting or leaving counts alike. A cascade that signals twice therefore shows up as 2.
        QSignalSpy changes(&field, &FormField::changeAffectingAllFields);
        field.enter();
        // Attached after enter, so it watches the model the table holds while this field is
        // active. In Fatal mode a broken model ends the test program at once.
        QAbstractItemModelTester tester(table.model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        if (*text) {
            bool found = false;
            for (int r = 0; r < table.model()->rowCount() && !found; ++r) {
                const QModelIndex index = table.model()->index(r, 0);
                // The whole text of column 0 must match, and that text depends on the destination:
                // "Nordtor Tageblatt, Nordtor Verlag, DE" while nothing is chosen, plain "Nordtor
                // Tageblatt" once the publisher is known.
                if (index.data().toString() == QString::fromUtf8(text)) {
                    table.selectionModel()->setCurrentIndex(
                        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                    found = true;
                }
            }
            // A missing row is reported without stopping, so the field is still left below and
            // does not stay active for the next step.
            EXPECT_TRUE(found) << text;
        } else {
            // QLineEdit::clear emits textChanged but not textEdited, so the slot is called by hand
            // to act like a user deleting the text.
            field.lineEdit()->clear();
            field.on_editField_textEdited(QString());
        }
        field.leave();
        return changes.count();
    }
    // Reads the first value of the key from the message. The result of get_string is ignored, so a
    // test expecting "" does not tell a missing key from an empty one.
    ustring stored(const char* key) {
        ustring value;
        first().get_string(key, 0, value);
        return value;
    }
};

// Fragments for loadOne naming a full chain of publisher, publication and section by code, but no
// country; tests rely on the country being derived from the publisher.
const char* const kNordtor = R"(,"publisher":"NTV","publication":"NTB","section":"LO")";
const char* const kHarbour = R"(,"publisher":"HRB","publication":"HLV","section":"ED")";

// The filter works on what the row shows. "de" finds "Nordtor Verlag, DE" through its country
// code, but finds nothing once Germany is chosen, because the suffix is then left out.
TEST_F(ReferenceField, PublisherTextsCarryTheCountryOnlyWithoutOne) {
    // Must be written in sorted order, since filtered sorts its result. The first name holds
    // markup and quotes and is expected verbatim, so choice texts must not be HTML-escaped.
    const std::vector<ustring> everyPublisher = {
        "<script>alert('x')</script> \"Quoted\" & Sons, US", "Harbour Media, GB", "Maple Press, CA",
        "Nordtor Verlag, DE"};
    const struct {
        const char* destination;
        const char* filter;
        std::vector<ustring> texts;
    } cases[] = {
        {"", "", everyPublisher},
        {"", "de", {"Nordtor Verlag, DE"}},
        {"", "ca", {"Maple Press, CA"}},
        {R"(,"country":["DE","Germany"])", "", {"Nordtor Verlag"}},
        {R"(,"country":["DE","Germany"])", "de", {}},
        {kHarbour, "", {"Harbour Media"}},
    };
    for (const auto& c : cases) {
        loadOne(c.destination);
        Row<FFPublisher> row(&model, &table);
        EXPECT_EQ(filtered(row.field, c.filter), c.texts) << c.destination << " / " << c.filter;
    }
}

// Each level already chosen drops out of the text: with nothing set it is publication, publisher
// and country, with a country the code goes, and with a publisher only the publication name is
// left. The filter is no plain search of that text, as ", gb" finds nothing although two rows end
// in it.
TEST_F(ReferenceField, PublicationTextsNameThePublisherAndCountryWhenNotChosen) {
    const struct {
        const char* destination;
        const char* filter;
        std::vector<ustring> texts;
    } cases[] = {
        {"",
         "harbour med",
         {"Harbour Living, Harbour Media, GB", "Harbour Travel, Harbour Media, GB"}},
        {"",
         "maple press",
         {"Maple Classifieds, Maple Press, CA", "Maple Weekly, Maple Press, CA"}},
        {"", "verlag", {"Nordtor Tageblatt, Nordtor Verlag, DE"}},
        {"", ", gb", {}},
        {R"(,"country":["GB","United Kingdom"])",
         "",
         {"Harbour Living, Harbour Media", "Harbour Travel, Harbour Media"}},
        {R"(,"publisher":"HRB")", "", {"Harbour Living", "Harbour Travel"}},
        {R"(,"publisher":"HRB")", "media", {}},
    };
    for (const auto& c : cases) {
        loadOne(c.destination);
        Row<FFPublication> row(&model, &table);
        EXPECT_EQ(filtered(row.field, c.filter), c.texts) << c.destination << " / " << c.filter;
    }
}

TEST_F(ReferenceField, SectionStyleAndSizeListsFollowTheDestination) {
    loadOne(kHarbour);
    Row<FFCountry> country(&model, &table);
    Row<FFSection> section(&model, &table);
    Row<FFStyle> style(&model, &table);
    Row<FFSizeName> size(&model, &table);
    EXPECT_EQ(listed(country.field),
              (std::vector<ustring>{"Canada", "Germany", "United Kingdom", "United States"}));
    EXPECT_EQ(listed(section.field), std::vector<ustring>{"Editorial"});
    EXPECT_EQ(listed(style.field), (std::vector<ustring>{"Mono", "Process", "Spot"}));
    EXPECT_EQ(listed(size.field),
              (std::vector<ustring>{"3 columns", "Bleed page", "Full page", "Open depth"}));
    // Each column is sorted on its own, so entries at the same position do not belong to the same
    // size. "Any" stands for an open dimension, and two differing bleeds are written with a slash,
    // as in 4mm/5mm.
    EXPECT_EQ(listed(size.field, 1),
              (std::vector<ustring>{"100mm", "297mm", "297mm + 4mm/5mm bleed", "Any"}));
    EXPECT_EQ(listed(size.field, 2),
              (std::vector<ustring>{"135mm", "210mm", "210mm + 3mm bleed", "90mm"}));
    // The fragment names no country; this text follows from the publisher HRB.
    EXPECT_EQ(country.edit()->text(), "United Kingdom");
    EXPECT_EQ(section.edit()->text(), "Editorial");

    // The same field objects are kept while the model gets an empty destination, so lists built
    // for the old section must not survive. The country field is left out because its choices need
    // no publisher.
    loadOne("");
    for (FFWithLookup* field :
         std::initializer_list<FFWithLookup*>{&section.field, &style.field, &size.field})
        EXPECT_TRUE(listed(*field).empty());
}

// Each choice emits changeAffectingAllFields once when it changes the
// destination, and never when the value is chosen again.
TEST_F(ReferenceField, ChoicesCascadeAndSignalOnlyRealChanges) {
    loadOne("");
    Row<FFCountry> country(&model, &table);
    Row<FFPublisher> publisher(&model, &table);
    Row<FFPublication> publication(&model, &table);
    Row<FFSection> section(&model, &table);
    Row<FFStyle> style(&model, &table);

    // One choice sets publication, publisher and country together and must still signal just once.
    EXPECT_EQ(choose(publication.field, "Nordtor Tageblatt, Nordtor Verlag, DE"), 1);
    ASSERT_TRUE(model.currentDestination()->publisher());
    EXPECT_EQ(model.currentDestination()->publisher()->code, "NTV");
    ASSERT_TRUE(model.currentDestination()->country());
    EXPECT_EQ(model.currentDestination()->country()->code, "DE");
    EXPECT_EQ(stored("publisher"), "NTV");

    // The steps build on each other and must run in this order. The first three choose again what
    // the cascade has already filled in and so expect 0, and their texts are the short forms, as
    // publisher and country are now known.
    const struct {
        FFWithLookup* field;
        const char* text;
        int changes;
    } steps[] = {
        {&publication.field, "Nordtor Tageblatt", 0},
        {&publisher.field, "Nordtor Verlag", 0},
        {&country.field, "Germany", 0},
        {&section.field, "Lokales", 1},
        {&section.field, "Lokales", 0},
        {&style.field, "Process", 1},
        {&style.field, "Process", 0},
        {&style.field, "Mono", 1},
        {&style.field, "Mono", 0},
    };
    for (const auto& s : steps)
        EXPECT_EQ(choose(*s.field, s.text), s.changes) << s.field->code() << " " << s.text;
    EXPECT_EQ(stored("style"), "mono");
    EXPECT_EQ(style.edit()->text(), "Mono") << "re-choosing reloads the editor";

    // A country of another publisher drops publisher, publication and
    // section.
    EXPECT_EQ(choose(country.field, "Canada"), 1);
    const auto d = model.currentDestination();
    EXPECT_FALSE(d->publisher());
    EXPECT_FALSE(d->publication());
    EXPECT_FALSE(d->section());
    // The in-memory destination and the message are checked separately, since a cascade could
    // clear one and leave the other behind.
    EXPECT_EQ(stored("publisher"), "");
    EXPECT_EQ(stored("country"), "CA");
}

TEST_F(ReferenceField, ClearedValuesLeaveTheDestinationAndStayClearedOnReload) {
    loadOne(kNordtor);
    Row<FFPublication> publication(&model, &table);
    // Clearing works downwards only: the section below the publication goes with it, while the
    // publisher above it stays.
    EXPECT_EQ(choose(publication.field, ""), 1);
    EXPECT_FALSE(model.currentDestination()->publication());
    EXPECT_FALSE(model.currentDestination()->section());
    EXPECT_EQ(stored("publication"), "");
    EXPECT_EQ(stored("section"), "");
    EXPECT_EQ(stored("publisher"), "NTV");

    // A country chosen without a publisher is kept when the ticket is read
    // again; a cleared one stays cleared.
    loadOne("");
    Row<FFCountry> country(&model, &table);
    EXPECT_EQ(choose(country.field, "Germany"), 1);
    // Loading the destinations again from the fixture's data shows that the country was really
    // stored, not just held in memory. The field keeps its old editor text until
    // loadFromDestination is called.
    model.loadDestinations(UFileSpecCore(ustring(mData)), "mm", reader, true);
    country.field.loadFromDestination();
    EXPECT_EQ(country.edit()->text(), "Germany");
    EXPECT_EQ(choose(country.field, ""), 1);
    EXPECT_EQ(stored("country"), "");
    model.loadDestinations(UFileSpecCore(ustring(mData)), "mm", reader, true);
    country.field.loadFromDestination();
    EXPECT_EQ(country.edit()->text(), "");
    // The field is already empty, so clearing it again is no real change and must not signal.
    EXPECT_EQ(choose(country.field, ""), 0);
}

// A ticket from a desk whose database knows a publisher this one lacks:
// each value that cannot be resolved is shown marked, and entering and
// leaving its field untouched changes nothing; clearing the publisher drops
// it with everything kept below it.
TEST_F(ReferenceField, UnresolvedValuesShowAsNotInTheLocalDatabase) {
    // The two-part values hold the code first and the name second; the name is what can still be
    // shown when the code is unknown here. The style "process" exists for other sections, but it
    // is marked too, because no section resolves and styles are listed per section.
    loadOne(R"(,"country":["DE","Germany"],"publisher":["ZZ","Other Desk Verlag"],
        "publication":["ZN","Other Times"],"section":["ZS","Back Page"],
        "namedSize":"Half page","style":"process")");
    // A copy of the whole message, so the comparison in the loop also catches a field that
    // rewrites a neighbouring key or merely changes the form of a value, such as reducing a code
    // and name pair to its code.
    const umessage before = first();
    Row<FFCountry> country(&model, &table);
    Row<FFPublisher> publisher(&model, &table);
    Row<FFPublication> publication(&model, &table);
    Row<FFSection> section(&model, &table);
    Row<FFStyle> style(&model, &table);
    Row<FFSizeName> size(&model, &table);
    const struct {
        FFWithLookup* field;
        QLineEdit* edit;
        const char* shown;
    } cases[] = {
        {&country.field, country.edit(), "Germany"},
        {&publisher.field, publisher.edit(), "Other Desk Verlag (not in the local database)"},
        {&publication.field, publication.edit(), "Other Times (not in the local database)"},
        {&section.field, section.edit(), "Back Page (not in the local database)"},
        {&style.field, style.edit(), "Process (not in the local database)"},
        {&size.field, size.edit(), "Half page (not in the local database)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->code());
        EXPECT_EQ(c.edit->text().toStdString(), c.shown);
        QSignalSpy changes(c.field, &FormField::changeAffectingAllFields);
        c.field->enter();
        // An untouched value must pass validation even though it matches no listed choice.
        EXPECT_TRUE(c.field->isValid()) << c.field->validationMessage().toStdString();
        c.field->leave();
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(c.edit->text().toStdString(), c.shown);
        EXPECT_EQ(first(), before);
    }
    // This cascade must also remove the size and style, which never resolved to a record. The
    // country stands above the publisher and is kept.
    EXPECT_EQ(choose(publisher.field, ""), 1);
    for (const char* key : {"publisher", "publication", "section", "namedSize", "style"})
        EXPECT_EQ(stored(key), "") << key;
    EXPECT_EQ(stored("country"), "DE");
    // Only the publisher field was operated, so this editor has to be reloaded before its text
    // reflects the cascade.
    publication.field.loadFromDestination();
    EXPECT_EQ(publication.edit()->text(), "");
}

TEST_F(ReferenceField, SizesOfEverySectionWithoutASection) {
    loadOne(R"(,"publisher":"MPL","publication":"MWK")");
    Row<FFSizeName> size(&model, &table);
    // Without a section each size is prefixed with the name of its section, so choosing a row also
    // tells which section to set: "News : 2 columns" sets NW.
    EXPECT_EQ(listed(size.field),
              (std::vector<ustring>{"Classifieds : Classified column", "News : 2 columns"}));
    EXPECT_EQ(choose(size.field, "News : 2 columns"), 1);
    const auto d = model.currentDestination();
    ASSERT_TRUE(d->section());
    EXPECT_EQ(d->section()->code, "NW");
    ASSERT_TRUE(d->size());
    EXPECT_EQ(d->size()->columns, 2);
    EXPECT_EQ(stored("section"), "NW");
    EXPECT_EQ(size.edit()->text(), "");
    size.field.loadFromDestination();
    // The prefix is gone because the destination now has a section, and the row to choose again is
    // likewise listed as plain "2 columns".
    EXPECT_EQ(size.edit()->text(), "2 columns");
    EXPECT_EQ(choose(size.field, "2 columns"), 0);
}

// A size listed with its section takes that section only when the
// database still gives it: otherwise the destination's section (in memory
// and stored) stays as it was.
TEST_F(ReferenceField, SizeWhoseSectionIsNotFoundKeepsTheSection) {
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "section found" : "no database");
        // Both passes need a working reader up to the point where the sizes are listed; the second
        // pass takes it away only afterwards.
        setEditorDatabaseReaderSource([this] { return reader; });
        loadOne(R"(,"publisher":"MPL","publication":"MWK")");
        Row<FFSizeName> size(&model, &table);
        size.field.enter();
        // The sizes were listed over every section; the destination then
        // got the section "NW".
        const auto d = model.currentDestination();
        // Set directly on the destination, bypassing the section field, so the active size field
        // keeps its prefixed rows of every section while the destination already has NW.
        d->setSection(reader, reader->getSectionByCode(d->publication()->publicationID, "NW"));
        ASSERT_EQ(stored("section"), "NW");
        // The rows already listed stay in the table, but the section of the chosen size can no
        // longer be looked up.
        if (!found)
            setEditorDatabaseReaderSource([] { return std::shared_ptr<TSDBReader>(); });
        // The helper choose cannot be used here: it enters the field itself, whereas the section
        // and the source have to change between entering and selecting.
        bool selected = false;
        for (int r = 0; r < table.model()->rowCount(); ++r) {
            const QModelIndex index = table.model()->index(r, 0);
            if (index.data().toString() == "Classifieds : Classified column") {
                table.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                   QItemSelectionModel::Rows);
                selected = true;
            }
        }
        ASSERT_TRUE(selected);
        size.field.leave();
        // The size is taken in both passes; only the section differs, CL with the database and NW
        // without it.
        ASSERT_TRUE(d->size());
        EXPECT_EQ(d->size()->name, "Classified column");
        const char* section = found ? "CL" : "NW";
        ASSERT_TRUE(d->section());
        EXPECT_EQ(d->section()->code, section);
        EXPECT_EQ(stored("section"), section);
    }
}

// A blank size is a custom size where the mechanical spec allows variable
// sizes; without that permission the single open-dimension size left is
// taken.
TEST_F(ReferenceField, BlankSizeRule) {
    // For the Lokales section a blank clears "Size 9" and leaves a custom size. For MCL the blank
    // itself becomes "Classified column", which counts as one change. The Harbour section lists
    // several sizes, so a blank there ends with no size at all.
    const struct {
        const char* destination;
        const char* placeholder;
        int changes;
        const char* sizeAfter;
    } cases[] = {
        {R"(,"publisher":"NTV","publication":"NTB","section":"LO","namedSize":"Size 9")",
         "Leave blank for custom size", 1, ""},
        {R"(,"publisher":"NTV","publication":"NTB","section":"LO")", "Leave blank for custom size",
         0, ""},
        {R"(,"publisher":"MPL","publication":"MCL","section":"CL")", "", 1, "Classified column"},
        {R"(,"publisher":"HRB","publication":"HLV","section":"ED","namedSize":"Full page")", "", 1,
         ""},
        {R"(,"publisher":"HRB","publication":"HLV","section":"ED")", "", 0, ""},
    };
    for (const auto& c : cases) {
        loadOne(c.destination);
        Row<FFSizeName> size(&model, &table);
        EXPECT_EQ(size.edit()->placeholderText(), c.placeholder) << c.destination;
        EXPECT_EQ(choose(size.field, ""), c.changes) << c.destination;
        const auto d = model.currentDestination();
        // A destination without a size is compared as an empty name, so the same expected text
        // serves for memory and message.
        EXPECT_EQ(d->size() ? d->size()->name : ustring(), c.sizeAfter) << c.destination;
        EXPECT_EQ(stored("namedSize"), c.sizeAfter) << c.destination;
    }
}

// Activating a field whose value is listed shows the info page of that
// record; the size field shows none (the view then shows the destination).
TEST_F(ReferenceField, CurrentChoiceShowsItsInfoPage) {
    loadOne(kHarbour);
    Row<FFPublisher> publisher(&model, &table);
    Row<FFPublication> publication(&model, &table);
    Row<FFSection> section(&model, &table);
    Row<FFSizeName> size(&model, &table);
    const struct {
        FFWithLookup* field;
        const char* contains;
    } cases[] = {
        {&publisher.field, "Harbour Media Ltd"},
        {&publication.field, "Harbour Living"},
        {&section.field, "Editorial"},
    };
    for (const auto& c : cases) {
        QSignalSpy pages(c.field, &FormField::changeWebViewContent);
        c.field->enter();
        // Stops the test here because last() on an empty spy is undefined. The last page is the
        // one examined, as it is what stays visible after several updates.
        ASSERT_FALSE(pages.isEmpty()) << c.field->code();
        EXPECT_TRUE(pages.last()[0].toString().contains(QString::fromUtf8(c.contains)))
            << c.field->code() << ": " << pages.last()[0].toString().left(200).toStdString();
        c.field->leave();
    }
    // Row 99 lies far beyond the listed publishers; an index out of range must give an empty page
    // rather than be used.
    EXPECT_TRUE(publisher.field.infoHtmlForRow(99).isEmpty());
    QSignalSpy sizePages(&size.field, &FormField::changeWebViewContent);
    size.field.enter();
    // Passes when no page was sent at all as well as when the pages sent are empty.
    for (const auto& page : sizePages)
        EXPECT_TRUE(page[0].toString().isEmpty());
}

// The table keeps the natural order of the texts while a filter is typed
// (the rank made at binding follows each row's record).
TEST_F(ReferenceField, TypedFilterKeepsTheNaturalOrder) {
    loadOne("");
    Row<FFCountry> country(&model, &table);
    country.field.enter();
    QAbstractItemModelTester tester(table.model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Returns the rows as the table shows them, without sorting, unlike listed and filtered.
    const auto shown = [this] {
        std::vector<ustring> texts;
        for (int r = 0; r < table.model()->rowCount(); ++r)
            texts.push_back(toUstring(table.model()->index(r, 0).data().toString()));
        return texts;
    };
    EXPECT_EQ(shown(),
              (std::vector<ustring>{"Canada", "Germany", "United Kingdom", "United States"}));
    const struct {
        const char* typed;
        std::vector<ustring> texts;
    } cases[] = {
        {"e", {"Germany", "United Kingdom", "United States"}},
        {"united", {"United Kingdom", "United States"}},
        {"a", {"Canada", "Germany", "United States"}},
    };
    for (const auto& c : cases) {
        // clear does not emit textEdited, but keyClicks does so for each key, so "united" filters
        // six times in a row. The last case brings back Canada, which "united" had dropped, and it
        // must return to its place at the top.
        country.edit()->clear();
        QTest::keyClicks(country.edit(), c.typed);
        EXPECT_EQ(shown(), c.texts) << c.typed;
    }
}

TEST_F(ReferenceField, ReadOnlyAndEmptyDestinations) {
    loadOne(R"(,"publisher":"HRB","dtkey":"k1")");
    Row<FFPublisher> publisher(&model, &table);
    EXPECT_TRUE(publisher.field.isReadOnly());
    EXPECT_EQ(publisher.edit()->text(), "Harbour Media");
    // choose clears the editor from code, which a read-only QLineEdit does not prevent, so the
    // field itself must refuse the change.
    EXPECT_EQ(choose(publisher.field, ""), 0);
    EXPECT_EQ(stored("publisher"), "HRB");

    // Row -1 leaves the model without a current destination; a field built then must be empty and
    // read-only.
    model.setCurrentRow(-1);
    Row<FFPublication> publication(&model, &table);
    EXPECT_TRUE(publication.field.isReadOnly());
    EXPECT_EQ(publication.edit()->text(), "");

    setEditorDatabaseReaderSource([] { return std::shared_ptr<TSDBReader>(); });
    model.setCurrentRow(0);
    loadOne(kNordtor);
    Row<FFCountry> country(&model, &table);
    // Countries are listed even for an empty destination when a reader exists, so the empty list
    // here comes from the missing reader alone.
    EXPECT_TRUE(listed(country.field).empty()) << "no database, no choices";
}

} // namespace referencefieldtest

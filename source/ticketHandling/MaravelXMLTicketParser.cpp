/*
 * Turns the callbacks of a job-bag document into destinations on mTicket. startElement empties the
 * text and keeps the attributes, characters gathers the text, and endElement files the finished
 * value in mDestination, the destination being built. Page lengths wait in four members until
 * page_setup ends, since their elements may come in any order. finishJobEntry then moves a
 * destination into the ticket. startDocument has to run first, as it resets what an earlier
 * document left behind.
 */
#include "ticketHandling/MaravelXMLTicketParser.h"

namespace {

using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_string;

constexpr const char* kStyleWords[] = {"mono", "spot",     "process", "spot_as_process",
                                       "hifi", "multispot"};

} // namespace

void MaravelXMLTicketParser::startDocument() {
    mTicket->clear();
    mDestination.clear();
    mRecognised = false;
    mInPageSetup = false;
    mSawRoot = false;
    resetLengths();
}

// Covers a destination still held when the document ends. After an entry that was already added,
// mDestination is empty and this call does nothing.
void MaravelXMLTicketParser::endDocument() {
    finishJobEntry();
}

void MaravelXMLTicketParser::resetLengths() {
    mTrimWidth = mTrimDepth = mBleedWidth = mBleedDepth = 0;
}

bool MaravelXMLTicketParser::startElement(const ustring& localNameText, const ustring&,
                                          const Attributes& attributes) {
    const std::string_view localName = localNameText.view();
    mText.clear();
    // endElement is passed no attributes, so those of the start tag are kept here for it.
    mAttributes.take(attributes);
    // A job bag's root is "jobbag": any other document is left to the next
    // reader at once instead of being read to its end.
    if (!mSawRoot) {
        mSawRoot = true;
        if (localName != "jobbag")
            return false;
    }
    if (localName == "jobentry") {
        mDestination.clear();
        resetLengths();
    } else if (localName == "page_setup") {
        mInPageSetup = true;
    }
    return true;
}

bool MaravelXMLTicketParser::characters(const ustring& text) {
    mText.append(text);
    return true;
}

// An entry lacking either code adds nothing and leaves mRecognised alone, so a jobbag without one
// complete entry ends with recognised() false.
void MaravelXMLTicketParser::finishJobEntry() {
    if (!mDestination.has_field("publication") || !mDestination.has_field("publisher"))
        return;
    mTicket->append<umessage>("destinations", umessage_details::type_message,
                              std::make_shared<umessage>(std::move(mDestination)), true);
    mRecognised = true;
    // The content of mDestination cannot be relied on after the move; clearing it also keeps
    // endDocument from adding the same entry again.
    mDestination.clear();
    resetLengths();
}

bool MaravelXMLTicketParser::endElement(const ustring& localNameText, const ustring&) {
    // The text is looked at through a view; it is copied only into the
    // values of the elements handled here.
    const std::string_view text = mText.trimmed();
    // mText is emptied when an element starts, not when one ends. The end tag of a container such
    // as jobentry or page_setup therefore still sees its last child's text and gets past this
    // check; emptying mText at each end would leave those two branches unreached.
    if (text.empty())
        return true;
    const std::string_view localName = localNameText.view();
    // These end tags are stopped here so that they cannot fall through to the user-field branch at
    // the bottom.
    if (localName == "jobbag" || localName == "job_common" || localName == "file_name")
        return true;
    if (localName == "operator") {
        mTicket->append<ustring>("operator", type_string, ustring(text));
    } else if (localName == "jobentry") {
        finishJobEntry();
    } else if (localName == "style") {
        const int style = integerFromText(text);
        // The words are numbered from 1: "3" stores "process", while 0 or 7 stores no style at
        // all.
        if (style >= 1 && style <= 6)
            mDestination.append<ustring>("style", type_string, kStyleWords[style - 1]);
    } else if (localName == "colour_name") {
        mDestination.append<ustring>("colourName", type_string, ustring(text));
    } else if (localName == "named_size") {
        mDestination.append<ustring>("namedSize", type_string, ustring(text));
    } else if (localName == "number_of_columns") {
        const int columns = integerFromText(text);
        if (columns != 0)
            mDestination.append<int>("columns", type_int, columns);
    } else if (localName == "country_code") {
        mDestination.append<ustring>("country", type_string, ustring(text), true);
    } else if (localName == "publication_code") {
        mDestination.append<ustring>("publication", type_string, ustring(text), true);
    } else if (localName == "publisher_code") {
        mDestination.append<ustring>("publisher", type_string, ustring(text), true);
    } else if (localName == "section_code") {
        mDestination.append<ustring>("section", type_string, ustring(text), true);
    } else if (localName == "page_setup") {
        if (!mInPageSetup)
            return false;
        mDestination.append<double>("width", type_double, mTrimWidth);
        mDestination.append<double>("depth", type_double, mTrimDepth);
        // Four values are stored from two lengths, alternating: width 3 and depth 5 give 3, 5, 3,
        // 5.
        for (double bleed : {mBleedWidth, mBleedDepth, mBleedWidth, mBleedDepth})
            mDestination.append<double>("bleed", type_double, bleed, true);
        mInPageSetup = false;
    } else if (localName == "trim_width" || localName == "trim_depth" ||
               localName == "bleed_width" || localName == "bleed_depth") {
        if (!mInPageSetup)
            return false;
        const double value = lengthFromText(mText.owned()).value_or(0.0);
        if (localName == "trim_width")
            mTrimWidth = value;
        else if (localName == "trim_depth")
            mTrimDepth = value;
        else if (localName == "bleed_width")
            mBleedWidth = value;
        else
            mBleedDepth = value;
    } else if (mAttributes.complete()) {
        // Only an element with all three field attributes stores a field.
        storeAttributedUserField(mDestination, mAttributes, mText.owned());
    }
    return true;
}

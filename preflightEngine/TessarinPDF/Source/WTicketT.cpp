/*
 * Reads single fields out of a shared record and gives a fixed default when the record or the
 * field is absent. Style, count and profile lookups start from the held record, and the style
 * methods reach the first destination through destination(0), so the null checks sit in a few
 * places. Nested records are handed out by shared pointer.
 */
#include "WTicketT.h"

#include "WCheckProfile.h"

ustring WTicketT::colourStyle() const {
    ustring style;
    std::shared_ptr<umessage> first = destination(0);
    if (first && first->get_string("style", 0, style) && !style.empty())
        return style;
    return "process";
}

// Unlike colourStyle, this keeps "no destination" (empty text) apart from "destination without a
// style" ("process").
ustring WTicketT::destinationStyles() const {
    std::shared_ptr<umessage> first = destination(0);
    if (!first)
        return ustring();
    ustring style = first->string_value("style");
    return style.empty() ? ustring("process") : style;
}

ustring WTicketT::operatorName() const {
    return mRecord ? mRecord->string_value("operator") : ustring();
}

uint64_t WTicketT::destinationCount() const {
    uint64_t count = 0;
    if (mRecord)
        mRecord->value_count("destinations", count);
    return count;
}

std::shared_ptr<umessage> WTicketT::destination(uint64_t index) const {
    std::shared_ptr<umessage> out;
    if (mRecord)
        mRecord->get_message_ptr("destinations", index, out);
    return out;
}

// A field counts only when its first value is a nested record; plain values under "userFields" are
// passed over.
std::vector<ustring> WTicketT::userFieldNames(const umessage& destination) const {
    std::vector<ustring> names;
    std::shared_ptr<umessage> fields;
    if (!destination.get_message_ptr("userFields", 0, fields) || !fields)
        return names;
    for (const umessage::entry& field : *fields)
        if (fields->contains(field.first, umessage_details::type_message, 0))
            names.push_back(field.first);
    return names;
}

WCheckProfile WTicketT::checkProfile() const {
    std::shared_ptr<umessage> mvs;
    if (!mRecord || !mRecord->get_message_ptr("mvs", 0, mvs))
        return WCheckProfile();
    return WCheckProfile(std::move(mvs));
}

// Without a record the result is empty too, as there is nothing to dereference.
WEffectiveProfileT WEffectiveProfileT::deepCopy() const {
    if (!mRecord)
        return WEffectiveProfileT();
    return WEffectiveProfileT(std::make_shared<const umessage>(*mRecord));
}

/*
 * Reads and rewrites the keys of a destination message, above all the nested messages under
 * "userFields". The free functions do the work on a message passed in, and WDestinationT applies
 * them to the message it shares with the ticket. Setters erase a key before they append to it,
 * because readers take the value at a fixed index and an old value left in front would hide the
 * new one. Lookups answer null, an empty string or a fallback for something absent instead of
 * throwing it back at the caller.
 */
#include "ticketHandling/UserFields.h"

using umessage_details::type_bool;
using umessage_details::type_message;
using umessage_details::type_string;

std::shared_ptr<umessage> findUserField(const umessage& message, const ustring& code) {
    std::shared_ptr<umessage> fields;
    if (code.empty() || !message.get_message_ptr("userFields", 0, fields) || !fields)
        return nullptr;
    std::shared_ptr<umessage> field;
    if (!fields->get_message_ptr(code, 0, field))
        return nullptr;
    return field;
}

void setUserField(umessage& destination, const ustring& code, const umessage* field) {
    // The copy keeps later changes to the caller's field out of the destination.
    setUserField(destination, code,
                 field ? std::make_shared<umessage>(*field) : std::shared_ptr<umessage>());
}

void setUserField(umessage& destination, const ustring& code, std::shared_ptr<umessage> field) {
    std::shared_ptr<umessage> fields;
    if (!destination.get_message_ptr("userFields", 0, fields) || !fields) {
        // Also covers a "userFields" that exists but holds no message at index 0: it is dropped
        // before the new container is added.
        destination.erase("userFields");
        fields = std::make_shared<umessage>();
        destination.append<umessage>("userFields", type_message, fields);
    }
    // With an empty code the call does no more than make sure that "userFields" exists.
    if (code.empty())
        return;
    // The old field goes first, whatever comes next, so setting a null field or one with an empty
    // "value" is the way to delete it. The parameter owns a reference, so passing the stored field
    // itself is fine.
    fields->erase(code);
    ustring value;
    if (field && !field->empty() && field->get_string("value", 0, value) && !value.empty())
        fields->append<umessage>(code, type_message, std::move(field));
}

umessage makeUserField(const ustring& format, const ustring& psformat, const ustring& title,
                       const ustring& value, bool readOnly) {
    umessage field;
    field.append<ustring>("format", type_string, format);
    field.append<ustring>("psformat", type_string, psformat);
    field.append<ustring>("title", type_string, title);
    field.append<ustring>("value", type_string, value);
    // "ro" is left out rather than stored as false.
    if (readOnly)
        field.append<bool>("ro", type_bool, true);
    return field;
}

ustring userFieldTitle(const umessage& field, const ustring& code) {
    ustring title;
    if (field.get_string("title", 0, title) && !title.empty())
        return title;
    return code;
}

ustring stringAtPathOr(const umessage& message, const ustring& path, const ustring& fallback) {
    const umessage* holder = nullptr;
    ustring last;
    uint64_t index = 0;
    bool query = false;
    // A path that resolves to a query is answered with the fallback, like one that does not
    // resolve.
    if (!message.resolve_path(path, holder, last, index, query) || !holder || query)
        return fallback;
    ustring text;
    if (!holder->get_string(last, index, text))
        return fallback;
    return text;
}

std::vector<ustring> WDestinationT::userFieldNames(const umessage& destination) {
    std::vector<ustring> names;
    std::shared_ptr<umessage> fields;
    if (!destination.get_message_ptr("userFields", 0, fields) || !fields)
        return names;
    for (const auto& entry : *fields)
        if (entry.second && entry.second->type() == type_message && entry.second->size() > 0)
            names.push_back(entry.first);
    return names;
}

// One empty string is still stored, so the code stays at index 0 and the name at index 1. That is
// why firstString on such a key gives the code.
void WDestinationT::setPair(const char* key, const ustring& code, const ustring& name) {
    mDestination->erase(key);
    if (code.empty() && name.empty())
        return;
    mDestination->append<ustring>(key, type_string, code, true);
    mDestination->append<ustring>(key, type_string, name, true);
}

void WDestinationT::setPublisherPair(const ustring& code, const ustring& name) {
    setPair("publisher", code, name);
}
void WDestinationT::setPublicationPair(const ustring& code, const ustring& name) {
    setPair("publication", code, name);
}
void WDestinationT::setSectionPair(const ustring& code, const ustring& name) {
    setPair("section", code, name);
}

void WDestinationT::setStyleName(const ustring& style) {
    mDestination->erase("style");
    mDestination->append<ustring>("style", type_string, style);
}

void WDestinationT::setColourName(const ustring& name) {
    mDestination->erase("colourName");
    mDestination->append<ustring>("colourName", type_string, name);
}

void WDestinationT::setNamedSize(const ustring& name) {
    mDestination->erase("namedSize");
    mDestination->append<ustring>("namedSize", type_string, name);
}

void WDestinationT::setPrinterMarks(double size, double offset) {
    // Clears both values first, so size and offset are replaced together.
    clearPrinterMarks();
    mDestination->append<double>("printerMarkSize", umessage_details::type_double, size);
    mDestination->append<double>("printerMarkOffset", umessage_details::type_double, offset);
}

void WDestinationT::clearPrinterMarks() {
    mDestination->erase("printerMarkSize");
    mDestination->erase("printerMarkOffset");
}

void WDestinationT::setBleed(double left, double top, double right, double bottom) {
    mDestination->erase("bleed");
    // The order of this list is what bleedLeft to bleedBottom read back as elements 0 to 3:
    // margins 1, 2, 3, 4 give a bleedRight of 3.
    for (double margin : {left, top, right, bottom})
        mDestination->append<double>("bleed", umessage_details::type_double, margin, true);
}

std::shared_ptr<umessage> WDestinationT::userField(const ustring& code) const {
    return findUserField(*mDestination, code);
}

// The call needs the leading "::", since inside the class the member of the same name hides the
// free functions.
void WDestinationT::setUserField(const ustring& code, const umessage* field) {
    ::setUserField(*mDestination, code, field);
}

ustring WDestinationT::firstString(const char* key) const {
    ustring text;
    // The result of the lookup is ignored because text starts out empty.
    mDestination->get_string(key, 0, text);
    return text;
}

// User fields of a ticket or destination: the nested messages under
// "userFields", one per field code, each with "value", "title", "psformat",
// "format", "shared", "required" and "ro". A field is stored only while its
// value is not empty.
#pragma once

#include "utils/record/umessage.h"

#include <memory>
#include <vector>

// The nested message at "userFields/<code>" of a ticket or destination, the
// stored pointer itself; null when absent.
std::shared_ptr<umessage> findUserField(const umessage& message, const ustring& code);

// The storing rule: creates "userFields" when missing, removes the member of
// the code, and adds a copy of field under the code when field is not null,
// not empty and its "value" is not empty.
void setUserField(umessage& destination, const ustring& code, const umessage* field);
// The same with a field made for the purpose, stored without a copy.
void setUserField(umessage& destination, const ustring& code, std::shared_ptr<umessage> field);

// A field with the strings format, psformat, title and value (always
// present) and "ro" = true only when readOnly.
umessage makeUserField(const ustring& format, const ustring& psformat, const ustring& title,
                       const ustring& value, bool readOnly);

// The "title" of a field, else its code.
ustring userFieldTitle(const umessage& field, const ustring& code);

// The first string of a field path such as "bookingMatched/<id>/error", or
// the fallback when a step is missing or the value is not a string.
ustring stringAtPathOr(const umessage& message, const ustring& path, const ustring& fallback);

// The message operations on one destination of a ticket. The wrapper shares
// the ticket's own destination message, so every change is part of the
// ticket at once.
class WDestinationT {
  public:
    explicit WDestinationT(std::shared_ptr<umessage> destination)
        : mDestination(std::move(destination)) {}
    virtual ~WDestinationT() = default;

    const std::shared_ptr<umessage>& message() const { return mDestination; }

    // Names of the members of "userFields" that hold nested messages, in
    // name order; empty when there is no "userFields".
    static std::vector<ustring> userFieldNames(const umessage& destination);

    // A pair key: [code, name]; two empty strings erase it.
    void setPublisherPair(const ustring& code, const ustring& name);
    void setPublicationPair(const ustring& code, const ustring& name);
    void setSectionPair(const ustring& code, const ustring& name);
    void setStyleName(const ustring& style);
    void setColourName(const ustring& name);
    void setNamedSize(const ustring& name);
    void setPrinterMarks(double size, double offset);
    void clearPrinterMarks();
    // "bleed" = [left, top, right, bottom], also when the margins differ.
    void setBleed(double left, double top, double right, double bottom);
    std::shared_ptr<umessage> userField(const ustring& code) const;
    void setUserField(const ustring& code, const umessage* field);

    // The first string of key, empty when absent.
    ustring firstString(const char* key) const;

    // The bool "exported"; false when absent, not a bool or empty.
    bool isExported() const {
        bool exported = false;
        return mDestination && mDestination->get_bool("exported", 0, exported) && exported;
    }
    // Elements 0 to 3 of "bleed" (left, top, right, bottom); 0 when absent.
    double bleedLeft() const { return bleedAt(0); }
    double bleedTop() const { return bleedAt(1); }
    double bleedRight() const { return bleedAt(2); }
    double bleedBottom() const { return bleedAt(3); }

  protected:
    void setPair(const char* key, const ustring& code, const ustring& name);
    double bleedAt(uint64_t index) const {
        return mDestination ? mDestination->double_or("bleed", index, 0.0) : 0.0;
    }

    std::shared_ptr<umessage> mDestination;
};

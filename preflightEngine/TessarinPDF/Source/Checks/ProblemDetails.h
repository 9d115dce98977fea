// What a check says about one finding: the arguments of its problem text,
// its values, a severity override and a few switches. Passed by reference to
// the problem list, which keeps a copy in the record.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ucomposed_string.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ProblemDetails {
    // The first five fill "%0" to "%4" of the problem text.
    std::vector<ucomposed_string> arguments;
    // The first record of its key starts a group even when the key's
    // description has a single text.
    bool alwaysGroup = false;
    // Number n of the description's "alternateText<n>" (0: none); a record
    // with an alternate text is never grouped.
    int32_t alternateText = 0;
    // Severity override, 1 to 4; 0 takes the setting's.
    int32_t severity = 0;
    // Shown after the text of a single record or of a group header.
    ucomposed_string headerValue;
    // Shown after the text of a group item, and of a single record without a
    // header value.
    ucomposed_string itemValue;
    ucomposed_string tooltip;
    bool hasSortValue = false;
    double sortValue = 0;
    // Extra data for the check report; null until first set.
    std::shared_ptr<umessage> extra;
    // The setting's fix switch does not apply to this finding.
    bool noFix = false;

    ProblemDetails() = default;
    explicit ProblemDetails(int32_t severityOverride) : severity(severityOverride) {}
    explicit ProblemDetails(const ucomposed_string& a0) : arguments{a0} {}
    ProblemDetails(const ucomposed_string& a0, const ucomposed_string& a1) : arguments{a0, a1} {}
    ProblemDetails(const ucomposed_string& a0, const ucomposed_string& a1,
                   const ucomposed_string& a2)
        : arguments{a0, a1, a2} {}
    ProblemDetails(const ucomposed_string& a0, const ucomposed_string& a1,
                   const ucomposed_string& a2, const ucomposed_string& a3,
                   const ucomposed_string& a4)
        : arguments{a0, a1, a2, a3, a4} {}

    // Appends the value to the int field key of extra, making extra on first
    // use; repeated calls with one key build an array.
    void AppendExtraInt(const ustring& key, int value);

    // Equal in grouping, alternate text, override, values and arguments; the
    // tooltip, sort value, extra data and noFix do not count.
    bool operator==(const ProblemDetails& other) const;
    // Agrees with operator==: equal details hash equally.
    size_t hash() const;
};

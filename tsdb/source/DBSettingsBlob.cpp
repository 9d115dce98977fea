/*
 * Decodes a settings blob into a umessage and then normalises it in place. Repeated entries of a
 * key are first folded into one by mergeSettingEntries, which picks the "sev" word through
 * severityRank. Two keys are rewritten after that, and the order matters: the TAC step reads entry
 * 0 alone and so needs the merged one. An empty blob skips the reading.
 */
#include "tsdb/source/DBSettingsBlob.h"

#include "tsdb/source/DBColumnTable.h"
#include "utils/record/umessage.h"
#include "utils/string/TextHelpers.h"

#include <vector>

namespace tsdb {

using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_message;
using umessage_details::type_string;

int32_t severityRank(const ustring& word) {
    static const char* const words[] = {"ignore", "note", "warn", "fault"};
    // The rank is the index plus one, which leaves 0 for unknown words and places them below
    // "ignore". The comparison is exact.
    for (int i = 0; i < 4; ++i)
        if (word.compare_cstr(words[i]) == 0)
            return i + 1;
    return 0;
}

namespace {

ustring textAt(const umessage& entry, const char* field, uint64_t index) {
    ustring text;
    entry.get_string(field, index, text);
    return text;
}

} // namespace

int32_t compareSeverities(const ustring& a, const ustring& b) {
    return severityRank(a) - severityRank(b);
}

// The result starts empty, so a field other than "sev", the three limits and "P" does not survive
// a merge.
umessage mergeSettingEntries(const umessage& a, const umessage& b) {
    umessage r;
    ustring sevA;
    if (a.get_string("sev", 0, sevA)) {
        const ustring sevB = textAt(b, "sev", 0);
        // "note" against "fault" gives 2 - 4 = -2, so the second word is taken. On equal ranks the
        // second is taken too.
        r.append<ustring>("sev", type_string, compareSeverities(sevA, sevB) > 0 ? sevA : sevB);
    }
    for (const char* limit : {"fault", "warn", "note"}) {
        // Presence is tested, not the value: a limit of 0 in the first entry still wins over the
        // second's.
        if (a.has_number(limit, 0))
            r.append<double>(limit, type_double, a.double_or(limit, 0, 0.0));
        else if (b.has_number(limit, 0))
            r.append<double>(limit, type_double, b.double_or(limit, 0, 0.0));
    }
    std::vector<ustring> p;
    for (uint64_t i = 0; i < 4; ++i) {
        const ustring ta = textAt(a, "P", i);
        const ustring tb = textAt(b, "P", i);
        if (ta.empty() && tb.empty())
            continue;
        // Growing to i + 1 fills skipped positions with empty text, so parameters keep their
        // index. {"10", ""} merged with {"20", "30"} gives {"10", "30"}; empty parameters at the
        // end are dropped.
        p.resize(i + 1);
        p[i] = ta.empty() ? tb : ta;
    }
    for (const ustring& text : p)
        r.append<ustring>("P", type_string, text, true);
    return r;
}

std::shared_ptr<umessage> readSettingsBlob(const DB_BLOB_t& blob) {
    auto settings = std::make_shared<umessage>();
    if (!blob.empty()) {
        ByteBuffer bytes(blob.data(), blob.length);
        // A damaged blob keeps the keys read whole before the damage.
        settings->read_binary_keeping_fields(bytes);
    }
    umessage& s = *settings;

    // Each key's entries are merged in one pass, first with second, that
    // with third and so on; the merged entry replaces the first and the
    // others are removed from the end, so a key of n entries costs n merges.
    for (const ustring& name : s.names()) {
        uint64_t count = 0;
        // Index 1 asks for a second entry, so keys with a single one are passed over unchanged.
        if (!s.contains(name, type_message, 1) || !s.value_count(name, count))
            continue;
        std::shared_ptr<umessage> value;
        s.get_message_ptr(name, 0, value);
        umessage merged = *value;
        for (uint64_t i = 1; i < count; ++i) {
            s.get_message_ptr(name, i, value);
            merged = mergeSettingEntries(merged, *value);
        }
        s.replace<umessage>(name, 0, merged);
        // Going down keeps the lower indexes valid while values are erased. With three entries, 2
        // and then 1 go; stopping at 1 spares the merged entry and keeps the unsigned counter from
        // wrapping.
        for (uint64_t i = count - 1; i >= 1; --i)
            s.erase_value(name, i);
    }

    std::shared_ptr<umessage> tac;
    if (s.get_message_ptr("Setting_TACSampleSize", 0, tac) && tac->contains("P", type_string, 1)) {
        umessage entry = *tac;
        // Parameters "280" and " 300 " become note 280.0 and warn 300.0; text without a leading
        // number gives 0.0.
        const double note = parseDouble(ustring::trimmed(textAt(entry, "P", 0)));
        const double warn = parseDouble(ustring::trimmed(textAt(entry, "P", 1)));
        entry.erase("P");
        entry.erase("note");
        entry.erase("warn");
        entry.erase("fault");
        entry.append<double>("note", type_double, note);
        entry.append<double>("warn", type_double, warn);
        // The fault limit becomes 0 whatever the entry held before; "sev" is left as it was.
        entry.append<int>("fault", type_int, 0);
        s.replace<umessage>("Setting_TACSampleSize", 0, entry);
    }

    if (s.contains("Setting_PDFXVersion", type_message, 0)) {
        // An entry already there is removed first, so its limits and parameters go as well and
        // just the severity remains.
        s.erase("PDFXVersionKeyDoesNotMatch");
        umessage fault;
        fault.append<ustring>("sev", type_string, ustring("fault"));
        s.add_message_copy("PDFXVersionKeyDoesNotMatch", fault);
    }
    return settings;
}

} // namespace tsdb

// A check settings record as JSON, for comparing what a synchronisation
// stored with what was expected: per key its fields, each one value or a
// list of values.
#pragma once

#include "utils/record/umessage.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace tsdbsynctest {

// Keys named in inSkipped are left out; fields named in inListFields are
// always lists, the others a lone value when they hold one.
inline nlohmann::json settingsJson(const umessage& settings,
                                   const std::set<std::string>& inSkipped = {},
                                   const std::set<std::string>& inListFields = {}) {
    nlohmann::json out = nlohmann::json::object();
    for (const ustring& key : settings.names()) {
        if (inSkipped.count(key.str()) != 0)
            continue;
        umessage entry;
        settings.get_message_at(key, 0, entry);
        nlohmann::json fields = nlohmann::json::object();
        for (const ustring& field : entry.names()) {
            uint64_t count = 0;
            entry.value_count(field, count);
            nlohmann::json values = nlohmann::json::array();
            for (uint64_t i = 0; i < count; ++i) {
                ustring text;
                double number = 0;
                if (entry.get_string(field, i, text))
                    values.push_back(text.str());
                else if (entry.get_double(field, i, number))
                    values.push_back(number);
                else
                    values.push_back("<unreadable>");
            }
            fields[field.str()] =
                inListFields.count(field.str()) != 0 || count != 1 ? values : values[0];
        }
        out[key.str()] = fields;
    }
    return out;
}

} // namespace tsdbsynctest

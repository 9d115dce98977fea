// Whole-text matching of the date patterns with Boost.Regex. A match that the
// engine gives up on (it throws when a pattern grows too costly) counts as no
// match, so that no date text can raise an exception.
#pragma once

#include <boost/regex.hpp>

#include <string>

namespace tsu {

inline bool date_regex_match(const std::string& text, boost::smatch& m, const boost::regex& e) {
    try {
        return boost::regex_match(text, m, e);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tsu

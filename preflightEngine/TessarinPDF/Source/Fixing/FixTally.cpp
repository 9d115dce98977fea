/*
 * Records failures per fix and renders the tallies as text, with lines sorted by name because both
 * tables are ordered maps.
 */
#include "Fixing/FixTally.h"

#include <algorithm>

void FixTally::Failed(const std::string& fix, const std::string& message) {
    Entry& entry = mEntries[fix];
    ++entry.failed;
    // Repeats still raise the failed count: ten failures with one same text give failed 10 and a
    // single message. Once kMessagesKept texts are held, new ones are dropped.
    if (entry.messages.size() < kMessagesKept &&
        std::find(entry.messages.begin(), entry.messages.end(), message) == entry.messages.end())
        entry.messages.push_back(message);
}

std::string FixTally::Format() const {
    std::string text;
    for (const auto& [name, entry] : mEntries) {
        text += name + ": applied " + std::to_string(entry.applied) + ", unchanged " +
                std::to_string(entry.unchanged) + ", failed " + std::to_string(entry.failed) + "\n";
        for (const std::string& message : entry.messages)
            text += "    " + message + "\n";
    }
    return text;
}

std::string FixTally::FormatCounts() const {
    std::string text;
    for (const auto& [what, n] : mCounts) {
        std::string name = what;
        for (char& c : name) {
            // Tabs and line ends would split the record, so they become spaces in a copy; the
            // stored key keeps its spelling, and "a\tb" and "a b" print as two lines with the same
            // name.
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        }
        text += "count\t" + name + "\t" + std::to_string(n) + "\n";
    }
    return text;
}

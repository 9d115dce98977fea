// FixTally: what each fix of one run did: how often it changed something,
// found nothing to change, or failed, with the first failure messages.
// The fix program prints it and the run driver logs it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class FixTally {
  public:
    struct Entry {
        int64_t applied = 0;
        int64_t unchanged = 0;
        int64_t failed = 0;
        // The first distinct failure messages, at most kMessagesKept.
        std::vector<std::string> messages;
    };
    static constexpr size_t kMessagesKept = 8;

    void Applied(const std::string& fix) { ++mEntries[fix].applied; }
    void Unchanged(const std::string& fix) { ++mEntries[fix].unchanged; }
    // Counts the applied or unchanged outcome of one operation.
    void Outcome(const std::string& fix, bool changed) { changed ? Applied(fix) : Unchanged(fix); }
    void Failed(const std::string& fix, const std::string& message);

    // Adds to a count of what the fixes did or refused (images resized,
    // text operators outlined, objects removed...); a count of 0 is not
    // kept.
    void Count(const std::string& what, int64_t n) {
        if (n != 0)
            mCounts[what] += n;
    }

    const std::map<std::string, Entry>& entries() const { return mEntries; }
    const std::map<std::string, int64_t>& counts() const { return mCounts; }
    bool empty() const { return mEntries.empty(); }
    // One line per fix: "name: applied A, unchanged U, failed F" and the
    // messages indented below.
    std::string Format() const;
    // One line per count, "count<TAB>what<TAB>n", in the order of the names
    // (no name holds a tab or a line end).
    std::string FormatCounts() const;

  private:
    std::map<std::string, Entry> mEntries;
    std::map<std::string, int64_t> mCounts;
};

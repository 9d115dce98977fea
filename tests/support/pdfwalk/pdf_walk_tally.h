// Counts kept by pdf-walk, the whole-document walk through the library's
// read layers (content, colour, fonts, images...). Each layer adds what it
// read under a kind of its own ("operators", "colour spaces", "functions")
// and what it could not read under a failure kind ("colour space: bad
// Indexed lookup"), so a damaged object is counted and the walk goes on.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <new>
#include <string>

namespace pdfwalk {

struct Tally {
    std::map<std::string, std::int64_t> seen;
    std::map<std::string, std::int64_t> failed;

    void Count(const std::string& inKind, std::int64_t inCount = 1) { seen[inKind] += inCount; }
    void Fail(const std::string& inKind) { failed[inKind] += 1; }

    // Runs inStep; a failure is counted under inKind and the start of its
    // text, and the walk goes on.
    template <class F> void Guarded(const std::string& inKind, F&& inStep) {
        try {
            inStep();
        } catch (const std::bad_alloc&) {
            Fail(inKind + ": out of memory");
        } catch (const std::exception& e) {
            std::string text = e.what();
            if (text.size() > 100)
                text.resize(100);
            Fail(inKind + ": " + text);
        }
    }
};

} // namespace pdfwalk

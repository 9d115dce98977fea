// The preflight fixtures of tests/data/preflight for the engine tests: the
// folder that make.sh filled at build time (or, without one, once per test
// process), the committed manifest
// that says what each fixture declares, and a plain JSON reader for the
// manifest and for the JSON that qpdf writes (mixed arrays, nulls and deep
// nesting that the record type does not take).
#pragma once

#include "run_program.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace preflightfixtures {

// Turns JSON text into a tree of values and provides one folder of fixture PDFs per test process.
// ParseJson resets the result and lets a recursive-descent reader fill it, one cursor moving
// through the text while each nested value is written straight into its parent. Manifest reads the
// committed list through the same parser and keeps it for the process. FixtureFolder does its work
// in the constructor, on the first Get, and reports trouble as text, so a test checks failure()
// before it uses path(), file() or scratch().
struct Json {
    // Tells which of the fields below holds the value; the others keep their defaults. A default
    // Json is therefore a null, which the parser relies on.
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> members;

    bool isNull() const { return kind == kNull; }
    // The member of that name, or a null value.
    const Json& operator[](const std::string& name) const {
        // One shared null outlives every call, so the returned reference stays valid and lookups
        // can be chained: a missing name yields a null whose own lookups yield null again, and
        // nothing is inserted.
        static const Json none;
        auto it = members.find(name);
        return it == members.end() ? none : it->second;
    }
    // Tells an absent member from one written as null, which operator[] and isNull() cannot.
    bool has(const std::string& name) const { return members.count(name) != 0; }
};

namespace detail {

class JsonReader {
  public:
    // Keeps a reference, not a copy, so the text must outlive the reader.
    explicit JsonReader(const std::string& text) : mText(text) {}

    bool read(Json& out) {
        if (!value(out, 0))
            return false;
        // Only white space may follow the top value: "{} x" stops at the x and is refused.
        skipSpace();
        return mAt == mText.size();
    }

  private:
    // Bounds the recursion of value(), and so the stack it takes. The top value has depth 0, so
    // depth 256 is still read and 257 fails.
    static constexpr int kMaxDepth = 256;

    void skipSpace() {
        while (mAt < mText.size() && (mText[mAt] == ' ' || mText[mAt] == '\n' ||
                                      mText[mAt] == '\r' || mText[mAt] == '\t'))
            ++mAt;
    }
    // Moves the cursor only on a match, so value() can try one word after another from the same
    // place. It compares a prefix: in "truex" the word matches, and the caller then fails on the
    // x.
    bool literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (mText.compare(mAt, n, word) != 0)
            return false;
        mAt += n;
        return true;
    }
    // Writes one to three bytes by the size of the code, which four hex digits keep at or below
    // 0xFFFF. For example 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    // Expects the cursor on the opening quote and leaves it behind the closing one. Decoded
    // characters are appended, so out should start empty.
    bool string(std::string& out) {
        if (mAt >= mText.size() || mText[mAt] != '"')
            return false;
        ++mAt;
        while (mAt < mText.size()) {
            char c = mText[mAt++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (mAt >= mText.size())
                return false;
            char e = mText[mAt++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (mAt + 4 > mText.size())
                    return false;
                unsigned code = 0;
                auto [end, error] =
                    std::from_chars(mText.data() + mAt, mText.data() + mAt + 4, code, 16);
                // from_chars stops without an error at the first character that is no hex digit:
                // "12G4" would give 0x12. Comparing end makes sure that all four digits were used.
                if (error != std::errc() || end != mText.data() + mAt + 4)
                    return false;
                mAt += 4;
                appendUtf8(out, code);
                break;
            }
            default:
                // Covers the quote, the backslash and the slash, which stand for themselves; an
                // unknown escape is likewise kept as its bare character.
                out += e;
                break;
            }
        }
        // The text ended before a closing quote.
        return false;
    }
    // Reads one value at the cursor, choosing the kind by its first character, and calls itself
    // for members and items. On failure, out keeps whatever was read so far.
    bool value(Json& out, int depth) {
        if (depth > kMaxDepth)
            return false;
        skipSpace();
        if (mAt >= mText.size())
            return false;
        char c = mText[mAt];
        if (c == '{') {
            out.kind = Json::kObject;
            ++mAt;
            skipSpace();
            if (mAt < mText.size() && mText[mAt] == '}')
                return ++mAt, true;
            for (;;) {
                skipSpace();
                std::string name;
                if (!string(name))
                    return false;
                skipSpace();
                if (mAt >= mText.size() || mText[mAt++] != ':')
                    return false;
                // The member is created before its value is read, so the recursion fills it in
                // place without a copy.
                if (!value(out.members[name], depth + 1))
                    return false;
                skipSpace();
                if (mAt >= mText.size())
                    return false;
                // After a comma the loop demands another member, so a trailing comma as in
                // {"a":1,} fails when string() meets the brace.
                if (mText[mAt] == ',') {
                    ++mAt;
                    continue;
                }
                return mText[mAt++] == '}';
            }
        }
        if (c == '[') {
            out.kind = Json::kArray;
            ++mAt;
            skipSpace();
            if (mAt < mText.size() && mText[mAt] == ']')
                return ++mAt, true;
            for (;;) {
                out.items.emplace_back();
                // The reference to the last item stays valid during the call, since nested values
                // grow their own vectors and not this one.
                if (!value(out.items.back(), depth + 1))
                    return false;
                skipSpace();
                if (mAt >= mText.size())
                    return false;
                if (mText[mAt] == ',') {
                    ++mAt;
                    continue;
                }
                return mText[mAt++] == ']';
            }
        }
        if (c == '"') {
            out.kind = Json::kString;
            return string(out.text);
        }
        if (literal("true")) {
            out.kind = Json::kBool;
            out.flag = true;
            return true;
        }
        if (literal("false")) {
            out.kind = Json::kBool;
            return true;
        }
        // Nothing to set, as a fresh Json is already null.
        if (literal("null"))
            return true;
        // Whatever matched nothing above is tried as a number, so a stray character ends here as a
        // parse error.
        out.kind = Json::kNumber;
        // Reads the longest number it can, independent of the locale, and end marks where it
        // stopped: for "12.5," the cursor moves on to the comma. A number out of range for a
        // double is an error.
        auto [end, error] =
            std::from_chars(mText.data() + mAt, mText.data() + mText.size(), out.number);
        if (error != std::errc())
            return false;
        mAt = size_t(end - mText.data());
        return true;
    }

    const std::string& mText;
    size_t mAt = 0;
};

} // namespace detail

inline bool ParseJson(const std::string& text, Json& out) {
    // Drops what an earlier parse left, because the reader adds to items and members.
    out = Json();
    return detail::JsonReader(text).read(out);
}

// A file that cannot be opened gives an empty string, which Manifest() reports as missing. Binary
// mode keeps the bytes as they are.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string ScriptFolder() {
    return std::string(TS_SOURCE_DIR) + "/tests/data/preflight";
}

// The committed manifest; a test whose data is missing fails.
inline const Json& Manifest() {
    // Runs once, on the first call. The lambda returns a value, so it uses EXPECT; the ASSERT
    // macros need a function returning void.
    static const Json manifest = [] {
        Json parsed;
        std::string text = ReadText(ScriptFolder() + "/fixtures.json");
        EXPECT_FALSE(text.empty()) << "tests/data/preflight/fixtures.json is missing";
        EXPECT_TRUE(ParseJson(text, parsed)) << "fixtures.json is not JSON";
        EXPECT_FALSE(parsed["fixtures"].items.empty()) << "fixtures.json lists no fixture";
        return parsed;
    }();
    return manifest;
}

// The fixture folder: the one the build wrote with make.sh
// (TS_PREFLIGHT_FIXTURES), or else one made by make.sh for this process.
// Scratch folders go into a folder of the process, removed at exit. Empty,
// with the reason in *failure, when the fixtures are missing.
class FixtureFolder {
  public:
    static const FixtureFolder& Get() {
        // Built on first use and destroyed at normal process exit, which triggers the cleanup in
        // the destructor.
        static const FixtureFolder folder;
        return folder;
    }
    const std::string& path() const { return mPath; }
    const std::string& failure() const { return mFailure; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }
    // A new, empty folder beside the fixtures for a tool's output files.
    std::string scratch(const std::string& name) const {
        std::filesystem::path folder = std::filesystem::path(mRoot) / "scratch" / name;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        std::filesystem::create_directories(folder, ignored);
        return folder.string();
    }

    ~FixtureFolder() {
        // mRoot is empty when no temporary folder was made. Only mRoot is removed, never a folder
        // that the build wrote. The error_code form keeps remove_all from throwing out of a
        // destructor.
        if (!mRoot.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(mRoot, ignored);
        }
    }

  private:
    FixtureFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "preflight-fixtures-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer with a
        // terminating null.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) {
            mFailure = "no temporary folder";
            return;
        }
        // Set before the fixtures are looked for, since scratch() needs this folder even when the
        // build supplied them.
        mRoot = buffer.data();
#ifdef TS_PREFLIGHT_FIXTURES
        if (!std::filesystem::exists(std::string(TS_PREFLIGHT_FIXTURES) + "/fixtures.json")) {
            mFailure = "the build did not write the fixtures (tests/data/preflight/make.sh)";
            return;
        }
        mPath = TS_PREFLIGHT_FIXTURES;
        return;
#endif
        // Goes through the whole list before giving up, so one message names every missing tool.
        for (const char* tool : {"bash", pdfroundtrip::kPython3, "gs", "qpdf", "cjpeg", "opj_compress"}) {
            if (!pdfroundtrip::IsProgramInstalled(tool)) {
                mFailure += std::string(tool) + " is not installed (scripts/setup installs it); ";
            }
        }
        if (!mFailure.empty())
            return;
        // The output goes below mRoot and is thus removed with it at exit.
        pdfroundtrip::ProgramResult r =
            pdfroundtrip::RunProgram({"bash", ScriptFolder() + "/make.sh", mRoot + "/out"});
        if (!r.started || r.exitCode != 0) {
            mFailure = "make.sh failed: " + r.output;
            return;
        }
        mPath = mRoot + "/out";
    }

    std::string mRoot;
    // Either the build's folder or mRoot + "/out"; set last, so it stays empty whenever mFailure
    // is set.
    std::string mPath;
    std::string mFailure;
};

} // namespace preflightfixtures

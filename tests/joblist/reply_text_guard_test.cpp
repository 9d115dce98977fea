// The check that a reply's body is UTF-8, fed replies as the connection
// hands them over: in one piece and byte by byte, so that every split of a
// header line, a chunk size or a character is taken.
#include "jobListClient/ReplyTextGuard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// closes: the connection closes after the reply (end()).
bool passes(const std::string& reply, std::size_t step, bool closes = false) {
    // One guard takes the whole reply, since it has to carry an open character or a half-read
    // chunk size from one piece to the next; a new one per call keeps replies apart.
    ReplyTextGuard guard;
    // The step must not be 0 for a reply with bytes in it, or the loop would not advance. The last
    // piece may be shorter: 10 bytes in steps of 4 go in as 4, 4 and 2.
    for (std::size_t at = 0; at < reply.size(); at += step)
        if (!guard.take(reply.data() + at, std::min(step, reply.size() - at)))
            return false;
    // The end is told only after the last piece was taken, because a character still open can be
    // judged only once no more bytes can follow.
    if (closes && !guard.end())
        return false;
    // The guard's own verdict is asked too, so a reply passes only if both the results of the
    // calls and the final state agree.
    return !guard.refused();
}

TEST(ReplyTextGuard, OnlyTheBodyIsText) {
    // The header is left without its blank line, so that each case can add header lines before
    // closing it.
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    const std::string chunked = header + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::string reply;
        bool passes;
    };
    // E9 is é in Latin-1 but opens a three-byte character in UTF-8, so the "<" or "!" after it
    // breaks the sequence. Outside the body, in a header or trailer, the same byte must pass. In
    // the chunk without its line end, size 2 covers "ab" and "c" stands where the line end
    // belongs.
    const Case cases[] = {
        {"plain body", header + "\r\n<a>Caf\xc3\xa9</a>", true},
        {"Latin-1 header value", header + "Server: Caf\xe9\r\n\r\n<a/>", true},
        {"chunk split inside a character", chunked + "4\r\nCaf\xc3\r\n1\r\n\xa9\r\n0\r\n\r\n",
         true},
        {"chunk extension and trailer",
         chunked + "2;name=value\r\nok\r\n0\r\nX-Trailer: \xe9\r\n\r\n", true},
        {"interim header first",
         "HTTP/1.1 100 Continue\r\n\r\n" + chunked + "2\r\n\xc3\xa9\r\n0\r\n\r\n", true},
        {"Latin-1 body byte", header + "\r\n<a>Caf\xe9</a>", false},
        {"Latin-1 byte in a chunk", chunked + "5\r\nCaf\xe9!\r\n0\r\n\r\n", false},
        {"character cut at the body's end", chunked + "4\r\nCaf\xe9\r\n0\r\n\r\n", false},
        {"cut sequence before a chunk border", chunked + "4\r\nCaf\xc3\r\n1\r\nx\r\n0\r\n\r\n",
         false},
        {"chunk size not hexadecimal", chunked + "zz\r\nab\r\n0\r\n\r\n", false},
        {"chunk without its line end", chunked + "2\r\nabc\r\n0\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(passes(c.reply, c.reply.size()), c.passes);
        EXPECT_EQ(passes(c.reply, 1), c.passes);
    }
}

// Every form of a character in the body, alone between two letters, in a
// plain body and in a chunked one with each byte a chunk of its own.
TEST(ReplyTextGuard, OnlyWellFormedUtf8Passes) {
    // The bytes come from a C string literal, so a zero byte in one would cut the case short.
    struct Case {
        const char* name;
        std::string bytes;
        bool passes;
    };
    // The cases sit on both sides of each limit. ED 9F BF is U+D7FF and ED A0 80 is U+D800, the
    // first surrogate; F4 90 80 80 would be U+110000. The overlong forms C0 AF and E0 80 AF both
    // carry the value 2F, which has to be written as one byte.
    const Case cases[] = {
        {"one byte", "A", true},
        {"two bytes, lowest", "\xC2\x80", true},
        {"two bytes, highest", "\xDF\xBF", true},
        {"three bytes, lowest", "\xE0\xA0\x80", true},
        {"last before the surrogates", "\xED\x9F\xBF", true},
        {"first after the surrogates", "\xEE\x80\x80", true},
        {"three bytes, highest", "\xEF\xBF\xBF", true},
        {"four bytes, lowest", "\xF0\x90\x80\x80", true},
        {"four bytes, highest (U+10FFFF)", "\xF4\x8F\xBF\xBF", true},
        {"surrogate", "\xED\xA0\x80", false},
        {"low surrogate", "\xED\xBF\xBF", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong slash in three bytes", "\xE0\x80\xAF", false},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF", false},
        {"overlong slash in two bytes (C0)", "\xC0\xAF", false},
        {"overlong in two bytes (C1)", "\xC1\xBF", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF byte", "\xFF", false},
        {"stray continuation byte", "\x80", false},
        {"two bytes cut", "\xC3", false},
        {"three bytes cut after two", "\xE2\x82", false},
        {"four bytes cut after three", "\xF0\x9F\x98", false},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false},
    };
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "y" makes a cut sequence fail at the next byte, so no case here depends on the end
        // of the body. Joining at run time also keeps the letters out of the hex escapes.
        const std::string body = "<a>x" + c.bytes + "y</a>";
        std::string chunked = header + "Transfer-Encoding: chunked\r\n\r\n";
        for (const char byte : body)
            chunked += "1\r\n" + std::string(1, byte) + "\r\n";
        chunked += "0\r\n\r\n";
        const std::string plain = header + "\r\n" + body;
        EXPECT_EQ(passes(plain, plain.size()), c.passes);
        EXPECT_EQ(passes(plain, 1), c.passes);
        // The chunks already part the bytes of each character, so the chunked reply is fed in one
        // piece only.
        EXPECT_EQ(passes(chunked, chunked.size()), c.passes);
    }
}

// The last bytes of the body, in every framing: a character left open where
// the body ends is refused, a whole one passes. A framing that gives the end
// (a length, the last chunk) refuses before the connection closes; without
// one the body ends at the close.
TEST(ReplyTextGuard, ACharacterLeftOpenAtTheBodysEndIsRefused) {
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    // The length counts bytes, not characters: "<a>x</a>" with a lone C3 gives 9.
    const auto sized = [&](const std::string& body) {
        return header + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // The size is written in hexadecimal, so a part of 10 bytes starts with "a". An empty part
    // must not be passed: its size 0 would read as the last chunk.
    const auto chunk = [](const std::string& part) {
        char size[24];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        return size + part + "\r\n";
    };
    struct Framing {
        const char* name;
        std::function<std::string(const std::string&)> reply;
        bool endsItself; // the body's end is known before the connection closes
    };
    // The functions hold references to the header and the two helpers above, so they may be called
    // only within this test.
    const Framing framings[] = {
        {"Content-Length", sized, true},
        {"Content-Length after an interim header",
         [&](const std::string& body) { return "HTTP/1.1 100 Continue\r\n\r\n" + sized(body); },
         true},
        {"Content-Length, more bytes after the body",
         [&](const std::string& body) { return sized(body) + "HTTP/1.1 200 OK\r\n"; }, true},
        {"one chunk",
         [&](const std::string& body) {
             return header + "Transfer-Encoding: chunked\r\n\r\n" + chunk(body) + "0\r\n\r\n";
         },
         true},
        {"a chunk per byte",
         [&](const std::string& body) {
             std::string reply = header + "Transfer-Encoding: chunked\r\n\r\n";
             for (const char byte : body)
                 reply += chunk(std::string(1, byte));
             return reply + "0\r\n\r\n";
         },
         true},
        {"chunked outweighs a length",
         [&](const std::string& body) {
             // A guard that followed the length of 1 would end the body after one byte and miss a
             // bad ending, so the refusals show that the chunks decide.
             return header + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    chunk(body) + "0\r\n\r\n";
         },
         true},
        {"to the close", [&](const std::string& body) { return header + "\r\n" + body; }, false},
        {"a length that is no number: to the close",
         [&](const std::string& body) { return header + "Content-Length: 1x\r\n\r\n" + body; },
         false},
        {"closed before the length",
         [&](const std::string& body) {
             // The length promises 10 bytes more than come, so the body is still open when the
             // reply runs out and a cut character shows only at the close.
             return header + "Content-Length: " + std::to_string(body.size() + 10) + "\r\n\r\n" +
                    body;
         },
         false},
    };
    struct Ending {
        const char* name;
        std::string bytes;
        bool passes;
    };
    // The ASCII case adds nothing, so its body ends with the ">" of the closing tag.
    const Ending endings[] = {
        {"lone C3", "\xC3", false},
        {"lone continuation byte 80", "\x80", false},
        {"lone FF", "\xFF", false},
        {"three bytes cut after two", "\xE2\x82", false},
        {"four bytes cut after three", "\xF0\x9F\x98", false},
        {"ASCII", "", true},
        {"two bytes", "\xC3\xA9", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
    };
    for (const Framing& framing : framings) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(framing.name) + ", " + ending.name);
            const std::string reply = framing.reply("<a>x</a>" + ending.bytes);
            // With a step of 1 the guard meets the body's end on a single byte, with the full size
            // in the middle or at the end of one piece.
            for (const std::size_t step : {reply.size(), std::size_t(1)}) {
                EXPECT_EQ(passes(reply, step, true), ending.passes) << "step " << step;
                // Without a close, a framing with no known end leaves a cut E2 82 merely
                // unfinished, so only framings that end themselves can be held to the same result
                // here.
                if (framing.endsItself)
                    EXPECT_EQ(passes(reply, step, false), ending.passes) << "step " << step;
            }
        }
    }
    // An empty sized body ends at once.
    EXPECT_TRUE(passes(header + "Content-Length: 0\r\n\r\n\xC3", 1));
}

} // namespace

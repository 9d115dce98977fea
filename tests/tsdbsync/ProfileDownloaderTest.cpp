// The colour-profile downloader: escapes of local URLs, the profile file
// check, the URLs built from server data, copies from the shipped folders
// and downloads from a loopback image server (plain and TLS).
#include "tsdb/source/sync/ProfileDownloader.h"

#include "ProfileTestPeer.h"
#include "folder_watch.h"
#include "log_sink_guard.h"
#include "utils/net/ServiceTrust.h"
#include "utils/net/UserAgent.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

using profiletest::exists;
using profiletest::iccProfile;
using profiletest::readFile;
using profiletest::writeFile;

TEST(UrlDecode, DecodesTwoByteEscapesAsABase16Conversion) {
    struct Case {
        const char* in;
        std::string out;
    };
    // The two characters after '%' go through a base 16 conversion that skips leading blanks,
    // accepts a sign and stops at the first character that is no digit, yet both are consumed:
    // "%1g" gives 1, "% a" gives 10, a line feed, and "%-1" gives -1, the byte 0xFF. With fewer
    // than two characters left, as in "ab%2", the '%' stays as it is.
    const Case cases[] = {
        {"a%20b", "a b"},  {"%41%42", "AB"},
        {"ab%2", "ab%2"},  {"%", "%"},
        {"x%4", "x%4"},    {"%1g", std::string("\x01", 1)},
        {"%+1x", "\x01x"}, {"% a", "\n"},
        {"%-1", "\xFF"},   {"%00", std::string(1, '\0')},
        {"100%", "100%"},  {"%7e%7E", "~~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlDecode(c.in), c.out) << c.in;
    // None of these pairs starts a number. In "a%%41" the first '%' takes "%4" as its pair, and in
    // "%+-1" the sign is followed by another sign, so the conversion throws instead of leaving the
    // text unchanged.
    for (const char* bad : {"%zz", "a%%41", "%  ", "%+-1", "%g0"}) {
        try {
            urlDecode(bad);
            ADD_FAILURE() << bad << " decoded";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid stoi argument") << bad;
        }
    }
}

TEST(LocalProfileURL, DecodesBackToTheSamePath) {
    // The second path holds a literal "%20". Its '%' must be escaped too, otherwise decoding would
    // turn it into a blank and name another file.
    for (const char* path : {"/res/CMYK/ISO Coated v2.icc", "/res/a%20b [1] {x}.icc",
                             "/res/100%.icc", "/res/\xC3\xA9t\xC3\xA9.icc"}) {
        const std::string url = localProfileURL(UFileSpecCore(path));
        EXPECT_EQ(url.compare(0, 8, "file:///"), 0) << url;
        EXPECT_EQ(url.find(' '), std::string::npos) << url;
        EXPECT_EQ(urlDecode(url.substr(7)), path) << url;
    }
}

TEST(ProfileDownloadURL, EncodesSegmentsAndStaysOnTheImageServer) {
    struct Case {
        const char* image;
        const char* remote;
        const char* name;
        const char* url;
    };
    const Case cases[] = {
        {"https://img.example/icc/", "prof\\cmyk\\", "x y.icc",
         "https://img.example/icc/prof/cmyk/x%20y.icc"},
        {"http://img.example/icc", "\\prof\\", "a.icc", "http://img.example/icc/prof/a.icc"},
        {"http://img.example", "evil.example/", "a.icc", "http://img.example/evil.example/a.icc"},
        {"http://img.example:8080", "@evil.example/", "a.icc",
         "http://img.example:8080/@evil.example/a.icc"},
        {"http://img.example/", "", "a?b#c%41.icc", "http://img.example/a%3Fb%23c%2541.icc"},
        {"http://img.example/", "p?x=1#/", "a.icc", "http://img.example/p%3Fx=1%23/a.icc"},
        {"http://img.example/", "//other.example/", "a.icc",
         "http://img.example///other.example/a.icc"},
        {"http://img.example/my dir/", "", "a.icc", "http://img.example/my%20dir/a.icc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profileDownloadURL(c.image, c.remote, c.name), c.url) << c.remote << c.name;

    // Dot segments are refused rather than resolved, also when backslashes separate them. A file
    // name must be a single non-empty segment, and neither an ftp address nor an empty one will do
    // for the image server. The url field is not used in these cases.
    const Case refused[] = {
        {"http://img.example/", "../", "a.icc", ""},
        {"http://img.example/", "prof/./", "a.icc", ""},
        {"http://img.example/", "prof\\..\\..\\", "a.icc", ""},
        {"http://img.example/", "", "..", ""},
        {"http://img.example/", "", "a/b.icc", ""},
        {"http://img.example/", "", "a\\b.icc", ""},
        {"http://img.example/", "", "", ""},
        {"ftp://img.example/", "", "a.icc", ""},
        {"", "", "a.icc", ""},
    };
    for (const Case& c : refused)
        EXPECT_THROW(profileDownloadURL(c.image, c.remote, c.name), std::invalid_argument)
            << c.image << " " << c.remote << " " << c.name;
    // A path long enough to overflow the URL parser's stack is refused first.
    EXPECT_THROW(profileDownloadURL("http://img.example/", std::string(200000, 'a') + "/", "a.icc"),
                 std::invalid_argument);
}

TEST(UsableICCProfile, KeepsProfilesDeletesDamagedFilesAndNeverFolders) {
    profiletest::Scratch scratch;
    struct Case {
        const char* name;
        std::string bytes;
        bool usable;
    };
    std::string noSignature = iccProfile("x");
    noSignature.replace(36, 4, "abcd");
    std::string stub44(44, '\0');
    // The size field at byte 0 says 44, which is the true length, and the signature is in place.
    // The file can fail only because 44 bytes are too few for an ICC header, not because of a
    // wrong size.
    profiletest::putBigEndian(stub44, 0, 44);
    stub44.replace(36, 4, "acsp");
    const Case cases[] = {
        {"good.icc", iccProfile("good"), true},
        {"ghostscript.icc", profiletest::systemProfile(profiletest::kGhostscriptCMYK), true},
        {"short.icc", std::string(43, 'a'), false},
        {"empty.icc", "", false},
        {"stub44.icc", stub44, false}, // a header cut after the signature
        {"declaredlonger.icc", iccProfile("cut", 4096), false},
        {"nosignature.icc", noSignature, false},
        {"errorpage.icc", "<html>404</html>", false},
    };
    for (const Case& c : cases) {
        if (c.usable) {
            ASSERT_FALSE(c.bytes.empty()) << "test profile missing: " << c.name;
        }
        const std::string path = scratch.file(c.name);
        writeFile(path, c.bytes);
        EXPECT_EQ(isUsableICCProfile(UFileSpecCore(path.c_str())), c.usable) << c.name;
        // The check has a side effect: a file it finds unusable is gone afterwards, so existence
        // must match the answer.
        EXPECT_EQ(exists(path), c.usable) << c.name;
    }

    // A folder in a profile's place, such as the user's own profiles, is
    // never deleted; a missing file is simply not usable.
    const std::string custom = scratch.file("CustomProfiles");
    ::mkdir(custom.c_str(), 0700);
    writeFile(custom + "/Mine.icc", iccProfile("mine"));
    EXPECT_FALSE(isUsableICCProfile(UFileSpecCore(custom.c_str())));
    EXPECT_TRUE(exists(custom + "/Mine.icc"));
    EXPECT_FALSE(isUsableICCProfile(UFileSpecCore(scratch.file("missing.icc").c_str())));
    // The link leads to the folder, so a check that followed it and cleaned up would reach the
    // profiles inside; Mine.icc must still be there.
    ASSERT_EQ(::symlink(custom.c_str(), scratch.file("link.icc").c_str()), 0);
    EXPECT_FALSE(isUsableICCProfile(UFileSpecCore(scratch.file("link.icc").c_str())));
    EXPECT_TRUE(exists(custom + "/Mine.icc"));
}

namespace {

// Tests here call fetch and look at the profile folder, the messages and the log right after it,
// which relies on start having finished its transfer when it returns. The count of starts lives in
// the fixture, not in the downloader, so it carries on over several fetches although each one
// makes a new downloader.
class Downloads : public ::testing::Test {
  protected:
    void SetUp() override {
        ::mkdir(scratch.file("shipped").c_str(), 0700);
        ::mkdir(scratch.file("Profiles").c_str(), 0700);
        // The trust setting outlives the fixture, so TearDown clears it to keep later tests from
        // inheriting the test certificate.
        setExtraTrustedCertificates(peers::TestCertificate::instance().certificateFile());
    }
    void TearDown() override { setExtraTrustedCertificates(""); }

    std::shared_ptr<ProfileDownloader> downloader(int total = 1) {
        auto d = std::make_shared<ProfileDownloader>(started, total);
        d->setCommentaryCallback([this](const ParamString& text) { comments.push_back(text); });
        d->setLocalSourceFolders({UFileSpecCore(scratch.file("shipped").c_str())});
        return d;
    }
    std::string target(const char* name) const { return scratch.file("Profiles/") + name; }
    void fetch(const std::string& url, const char* name, int total = 1) {
        downloader(total)->start(url, UFileSpecCore(target(name).c_str()));
    }
    // The profile folder's entries (to see that no partial file is left).
    std::vector<std::string> profileEntries() const {
        std::vector<std::string> names;
        for (const UFileSpecCore& e : UFileSpecCore(scratch.file("Profiles").c_str()).children())
            names.push_back(e.name().str());
        return names;
    }
    // Gives the message text followed by its arguments, as in "Downloading profiles (%0/%1) 2 1";
    // the placeholders are not filled in. An argument without plain text shows as "?".
    static std::string progressText(const ParamString& text) {
        std::string out = text.text.str();
        for (const ucomposed_argument& a : text.arguments)
            out += " " + (a.plain ? a.plain->str() : std::string("?"));
        return out;
    }

    profiletest::Scratch scratch;
    std::shared_ptr<int> started = std::make_shared<int>(0);
    std::vector<ParamString> comments;
    std::ostringstream log;
    // Declared after log because members are destroyed in reverse order: the guard must go before
    // the stream it points to.
    testsupport::LogSinkGuard logGuard{&log};
};

TEST_F(Downloads, DownloadsAProfileOverHttpAndHttps) {
    for (bool tls : {false, true}) {
        profiletest::FileServer server(tls);
        const std::string body = iccProfile(tls ? "secure" : "plain");
        // The server knows the file by its escaped path, while the file on disk has a real blank
        // in its name. A URL that was decoded or escaped a second time on the way would not match.
        server.put("/prof/cmyk/x%20y.icc", body);
        const std::string url = profileDownloadURL(server.url("/"), "prof\\cmyk\\", "x y.icc");
        fetch(url, "x y.icc");
        EXPECT_EQ(readFile(target("x y.icc")), body) << url << log.str();
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, "/prof/cmyk/x%20y.icc");
        EXPECT_EQ(requests[0].header("User-Agent"), httpUserAgent().str());
        EXPECT_FALSE(requests[0].hasHeader("Authorization"));
        ::unlink(target("x y.icc").c_str());
    }
    ASSERT_EQ(comments.size(), 2u);
    // The total is 1 for each downloader, but the count is shared by the two rounds, so the second
    // message reads 2 of 1.
    EXPECT_EQ(progressText(comments[1]), "Downloading profiles (%0/%1) 2 1");
}

TEST_F(Downloads, KeepsOnlySuccessfulProfileAnswers) {
    profiletest::FileServer server;
    // The body is a profile, so the status 404 has to cause the refusal. The next file is the
    // reverse: a success status with a body that is no profile.
    server.put("/missing.icc", iccProfile("a profile in a 404 page"), 404);
    server.put("/error.icc", "<html>error</html>");
    // The announced length is one byte above the limit, though the body sent is small. The next
    // answer announces 5000 bytes and closes the connection earlier, which must count as a failure
    // even though a profile has arrived by then.
    server.putRaw("/huge.icc", "HTTP/1.1 200 OK\r\nContent-Length: " +
                                   std::to_string(ProfileDownloader::kMaxProfileBytes + 1) +
                                   "\r\nConnection: close\r\n\r\n" + iccProfile("start"));
    server.putRaw("/cut.icc", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: "
                              "close\r\n\r\n" +
                                  iccProfile("cut short"));
    for (const char* name : {"missing.icc", "error.icc", "huge.icc", "cut.icc"}) {
        fetch(server.url(std::string("/") + name), name);
        EXPECT_FALSE(exists(target(name))) << name;
    }
    // The folder as a whole must be empty, since looking for the target names alone would miss a
    // partial file under another name.
    EXPECT_TRUE(profileEntries().empty());
    EXPECT_TRUE(comments.empty());
    EXPECT_NE(log.str().find("cannot download profile: " + server.url("/missing.icc") + " - "),
              std::string::npos)
        << log.str();

    // A failed exchange (nothing listens) is logged the same way.
    fetch("http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort()) + "/a.icc", "a.icc");
    EXPECT_FALSE(exists(target("a.icc")));
    fetch(server.url("/") + std::string(200000, 'a'), "long.icc");
    EXPECT_NE(log.str().find("profile URL too long"), std::string::npos);
    // Failures count as starts: four refused answers, one port without a listener and one URL that
    // is too long make 6, although the first four gave no progress message.
    EXPECT_EQ(*started, 6);
}

TEST_F(Downloads, ReportsEachStartAgainstTheTotal) {
    profiletest::FileServer server;
    for (const char* name : {"/1.icc", "/2.icc", "/3.icc"})
        server.put(name, iccProfile(name));
    for (const char* name : {"1.icc", "2.icc", "3.icc"})
        fetch(server.url(std::string("/") + name), name, 3);
    std::vector<std::string> texts;
    for (const ParamString& c : comments)
        texts.push_back(progressText(c));
    EXPECT_EQ(texts, (std::vector<std::string>{"Downloading profiles (%0/%1) 1 3",
                                               "Downloading profiles (%0/%1) 2 3",
                                               "Downloading profiles (%0/%1) 3 3"}));
}

TEST_F(Downloads, CopiesLocalSourcesOnlyFromTheShippedFolders) {
    const std::string shipped = scratch.file("shipped");
    writeFile(shipped + "/ISO Coated.icc", iccProfile("coated"));
    writeFile(shipped + "/odd%4", iccProfile("odd"));
    writeFile(scratch.file("secret.icc"), "outside the shipped folder");

    fetch(localProfileURL(UFileSpecCore((shipped + "/ISO Coated.icc").c_str())), "coated.icc");
    EXPECT_EQ(readFile(target("coated.icc")), iccProfile("coated"));
    // The escape as the refresh writes it, and a '%' too near the end.
    fetch("file://" + shipped + "/ISO%20Coated.icc", "coated2.icc");
    EXPECT_EQ(readFile(target("coated2.icc")), iccProfile("coated"));
    fetch("file://" + shipped + "/odd%4", "odd.icc");
    EXPECT_EQ(readFile(target("odd.icc")), iccProfile("odd"));
    EXPECT_EQ(comments.size(), 3u);

    // Outside the shipped folder, also through ".." written plainly or
    // escaped: nothing is copied.
    for (const std::string& url :
         {"file://" + shipped + "/../secret.icc", "file://" + shipped + "/%2e%2e/secret.icc",
          "file://" + scratch.file("secret.icc"), std::string("file://")})
        fetch(url, "secret.icc");
    EXPECT_FALSE(exists(target("secret.icc")));
    EXPECT_NE(log.str().find("Local ICC profile outside the shipped profile folders: "),
              std::string::npos);

    // A missing file is logged and still counted; a malformed escape is not.
    fetch("file://" + shipped + "/gone.icc", "gone.icc");
    EXPECT_NE(log.str().find("Local ICC profile not found: " + shipped + "/gone.icc"),
              std::string::npos);
    const std::size_t before = comments.size();
    fetch("file://" + shipped + "/%zz.icc", "bad.icc");
    EXPECT_EQ(comments.size(), before);
    EXPECT_NE(log.str().find("cannot download profile: file://" + shipped +
                             "/%zz.icc - invalid stoi argument"),
              std::string::npos)
        << log.str();

    // An existing target is never overwritten.
    writeFile(target("kept.icc"), "kept");
    fetch(localProfileURL(UFileSpecCore((shipped + "/ISO Coated.icc").c_str())), "kept.icc");
    EXPECT_EQ(readFile(target("kept.icc")), "kept");
    EXPECT_NE(log.str().find("Failed to copy local ICC profile: "), std::string::npos);
}

// How a profile's name comes to be in the profile folder, as the folder's
// watch saw it: a check may read the folder while a refresh fills it, so the
// name stands only for the whole file, renamed into place ("moved in"),
// never for a file that is still being written ("created", "written").
// Both routes: a copy of a shipped profile and a download, with profiles
// either side of the copy's buffer size and of several megabytes.
TEST_F(Downloads, AProfileTakesItsNameOnlyWhenWhole) {
    profiletest::FileServer server;
    const std::string shipped = scratch.file("shipped");
    struct Case {
        const char* name;
        std::size_t size;
        bool local;
    };
    const Case cases[] = {
        {"copy-small.icc", 300, true},      {"copy-32767.icc", 32767, true},
        {"copy-32769.icc", 32769, true},    {"copy-large.icc", 3u << 20, true},
        {"download-small.icc", 300, false}, {"download-large.icc", 3u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A profile of c.size bytes: its header and a mark filled up.
        std::string mark = c.name;
        // 132 bytes are set aside for the header, so for a size of 300 the mark grows to 168
        // characters. Sizes in the table must be at least 132: the subtraction is unsigned, and a
        // smaller one would wrap to a huge length.
        mark.resize(std::max(mark.size(), c.size - 132), '.');
        const std::string body = iccProfile(mark);
        std::string url;
        if (c.local) {
            writeFile(shipped + "/" + c.name, body);
            url = localProfileURL(UFileSpecCore((shipped + "/" + c.name).c_str()));
        } else {
            server.put(std::string("/") + c.name, body);
            url = server.url(std::string("/") + c.name);
        }
        // The watch starts for each case after the source is in place, and the source lies in
        // another folder, so the events are those of the fetch alone.
        testsupport::FolderWatch watch(scratch.file("Profiles"));
        fetch(url, c.name);
        EXPECT_EQ(watch.eventsOf(c.name), std::vector<std::string>{"moved in"});
        EXPECT_EQ(readFile(target(c.name)), body) << log.str();
        EXPECT_EQ(profileEntries().size(), 1u) << "a staging file was left";
        ::unlink(target(c.name).c_str());
    }
}

} // namespace

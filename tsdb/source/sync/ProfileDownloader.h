// Fetching of the colour-profile files that mech specs name: a profile
// shipped with the program is copied from its "file://" URL, any other is
// downloaded from the image server. One downloader fetches one file; the
// downloaders of one refresh share a counter of started fetches and report
// "Downloading profiles (%0/%1)" through the updater's commentary callback.
//
// The sources are built from server data, so everything that reaches a path
// or a URL is checked here: a profile's file name is one plain name, its
// remote path a list of path segments (never "." or ".."), both percent-
// encoded so that the download stays on the image server; a local source is
// copied only from inside the shipped profile folders; a download is kept
// only when the server answered 2xx with at most kMaxProfileBytes and the
// file carries an ICC profile header. A copy or a download is written under
// a name of its own and renamed to the profile's name once whole, so that a
// check reading the profile folder meanwhile never reads part of a file.
#pragma once

#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/UFileSpecCore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ProfileDownloader : public std::enable_shared_from_this<ProfileDownloader> {
  public:
    using CommentaryCallback = TSDBUpdater::CommentaryCallback;

    // The largest profile file accepted from the image server.
    static constexpr std::uint64_t kMaxProfileBytes = 32ull * 1024 * 1024;
    // The longest download URL: far beyond any real one, and short enough
    // for the URL parser of the HTTP client, which a URL of some 100 KB
    // drives into a stack overflow.
    static constexpr std::size_t kMaxURLLength = 8192;

    // started: the counter shared by the downloaders of one refresh;
    // total: the number of fetches of that refresh.
    ProfileDownloader(std::shared_ptr<int> started, int total);

    void setCommentaryCallback(CommentaryCallback callback);
    // The folders a "file://" source may be copied from (the shipped
    // profile folders); a local source anywhere else is refused.
    void setLocalSourceFolders(std::vector<UFileSpecCore> folders);

    // The connection settings whose proxy the downloads go through (none
    // until set).
    void setConnectionSettings(const ServerConnectionSettings& settings);

    // Copies or downloads the source into target, which must not exist.
    // Failures are logged, never thrown (apart from a cancel of the thread).
    void start(const std::string& sourceURL, const UFileSpecCore& target);

    const std::string& sourceURL() const { return m_sourceURL; }
    const UFileSpecCore& target() const { return m_target; }

  private:
    void copyLocal(const std::string& path);
    void download();

    CommentaryCallback m_commentary;
    std::string m_sourceURL;
    UFileSpecCore m_target;
    std::shared_ptr<int> m_started;
    int m_total = 0;
    std::vector<UFileSpecCore> m_localFolders;
    ServerConnectionSettings m_connection;
};

// A profile file that may stay: a regular file with an ICC profile header
// (isICCProfileFile). A regular file that fails the check is deleted; a
// folder, link or anything else is never touched and answers false.
bool isUsableICCProfile(const UFileSpecCore& file);

// Decodes "%XY" escapes: each "%" followed by at least two bytes becomes the
// byte of the base-16 number read from those two (leading white space and a
// sign accepted, digits read as far as they go, the low 8 bits kept); a "%"
// nearer the end stays. std::invalid_argument ("invalid stoi argument") when
// the two bytes hold no hexadecimal digit where one must start.
std::string urlDecode(const std::string& text);

// The "file://" URL of a local file: the path with "/" separators, one "/"
// in front unless it has one, and '%', blanks, controls, non-ASCII bytes,
// '[', '\\', ']', '{' and '}' percent-encoded, so that urlDecode gives the
// path back exactly.
std::string localProfileURL(const UFileSpecCore& file);

// The download URL of a profile on the image server: the image URL (with
// url_escape's encoding, and a "/" after a bare host), then the remote path
// with '\\' read as '/' and each segment percent-encoded, then the file
// name percent-encoded. std::invalid_argument when the file name is no plain
// name, a segment is "." or "..", the image URL is no http(s) URL, or the
// URL grows longer than kMaxURLLength.
std::string profileDownloadURL(const std::string& imageURL, const std::string& remotePath,
                               const std::string& fileName);

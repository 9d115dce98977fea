// The header page of a hard proof: an HTML template whose fields are
// written "<|name|>", each replaced by the document's value for that name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace docwindow {

// Expands the template: the bytes between "<|" and the next "|>" form a
// key (a '|' not followed by '>' belongs to the key) and are replaced, with
// both markers, by value(key) escaped as HTML text (& < > " '), so that no
// ticket or user text can add markup to the page. Bytes of value 0 are
// dropped; a key still open at the end is dropped with its opening marker.
std::string expandProofHeader(std::string_view templ,
                              const std::function<std::string(const std::string&)>& value);

// & < > " and ' as HTML character references; every other byte as it is.
std::string escapeHtmlText(std::string_view text);

// Writes the expanded page to path (replacing what is there). Throws
// std::runtime_error naming the path when the page is not all on disk:
// the file cannot be opened, or a write, the last flush or the close fails
// (a full disk shows only then), so that no truncated page is printed.
void writeProofHeaderPage(const std::string& path, std::string_view page);

} // namespace docwindow

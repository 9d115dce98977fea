/*
 * Turns the template of a proof's header page into finished HTML and puts a page on disk. One pass
 * over the bytes copies plain text and collects each field's name, the value found for that name
 * is escaped before it joins the output, and the writer stores the page it is handed in one go.
 */
#include "documentWindow/ProofHeader.h"

#include "utils/string/TextHelpers.h"

#include <fstream>
#include <stdexcept>

namespace docwindow {

std::string escapeHtmlText(std::string_view text) {
    return html_escaped(text);
}

std::string expandProofHeader(std::string_view templ,
                              const std::function<std::string(const std::string&)>& value) {
    std::string out;
    out.reserve(templ.size());
    std::string key;
    bool inKey = false;
    // The byte before the current one, NUL bytes skipped: markers may be
    // split by them.
    char pending = 0;
    for (char c : templ) {
        if (c == '\0')
            continue;
        if (!inKey) {
            if (pending == '<' && c == '|') {
                pending = 0;
                inKey = true;
                key.clear();
                continue;
            }
            // The held '<' opened no marker, so it is text after all: "a<b" holds '<' and releases
            // it at 'b', while "<<|" releases the first and keeps the second.
            if (pending != 0)
                out += pending;
            pending = c == '<' ? c : 0;
            if (pending == 0)
                out += c;
            continue;
        }
        if (pending == '|') {
            pending = 0;
            if (c == '>') {
                inKey = false;
                if (value)
                    out += escapeHtmlText(value(key));
                continue;
            }
            key += '|';
        }
        if (c == '|')
            pending = '|';
        else
            key += c;
    }
    if (!inKey && pending != 0)
        out += pending;
    return out;
}

void writeProofHeaderPage(const std::string& path, std::string_view page) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    // The stream buffers: only the close writes the last part of the page.
    out.close();
    // A failed open, write or close leaves the stream's error flags set, so this one test covers
    // them all.
    if (!out)
        throw std::runtime_error("cannot write the proof's header page " + path);
}

} // namespace docwindow

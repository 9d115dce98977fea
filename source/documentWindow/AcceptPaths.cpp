#include "documentWindow/AcceptPaths.h"

#include "utils/file/FileTree.h"

#include <ext/stdio_filebuf.h>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>

AltPathTokenizer::AltPathTokenizer(std::istream& input) : UAbstractParser(input, ustring()) {}

bool AltPathTokenizer::read_token(Token& token) {
    char c = 0;
    for (;;) {
        if (!get_nonspace_char(c))
            return false;
        if (c != '#')
            break;
        // A comment runs to the end of its line.
        for (;;) {
            if (!get_char(c))
                return false;
            if (c == '\n' || c == '\r')
                break;
        }
    }
    token.kind = AltPathToken_t::word;
    token.valid = true;
    if (c == '"') {
        unget_char(c);
        read_quoted(token.text);
        return true;
    }
    // A plain word keeps its spaces: only tab, CR and LF end it.
    token.text.push_back(c);
    while (get_char(c)) {
        if (c == '\t' || c == '\n' || c == '\r') {
            unget_char(c);
            break;
        }
        token.text.push_back(c);
    }
    return true;
}

void readAcceptPathStream(std::istream& input, AcceptPathList& list, const FolderTest& isFolder) {
    AltPathTokenizer tokenizer(input);
    std::unordered_set<std::string> kept;
    std::size_t added = 0;
    AltPathTokenizer::Token name;
    AltPathTokenizer::Token folder;
    while (tokenizer.next_token(name)) {
        if (!tokenizer.next_token(folder))
            tokenizer.raise_unexpected();
        if (added >= kMaxAcceptPaths || kept.count(name.text.str()) != 0)
            continue;
        UFileSpecCore path = UFileSpecCore::from_absolute(folder.text);
        if (!isFolder(path))
            continue;
        kept.insert(name.text.str());
        list.push_back({name.text, path});
        ++added;
    }
}

void readAcceptPaths(const UFileSpecCore& file, AcceptPathList& list) {
    // Only a regular file is read: a named pipe would hold the caller (the
    // GUI thread) until someone writes to it.
    const int fd = tsu::file::open_regular_file(file.native_path().c_str());
    if (fd < 0)
        return;
    __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary);
    std::istream input(&buffer);
    // The whole file is checked against the bound before anything is kept.
    std::string bytes;
    char block[16384];
    while (input.read(block, sizeof block) || input.gcount() > 0) {
        bytes.append(block, static_cast<std::size_t>(input.gcount()));
        if (static_cast<std::int64_t>(bytes.size()) > kMaxAcceptPathsFileBytes)
            throw std::runtime_error("file larger than " +
                                     std::to_string(kMaxAcceptPathsFileBytes) + " bytes");
    }
    std::istringstream text(bytes);
    readAcceptPathStream(text, list,
                         [](const UFileSpecCore& folder) { return folder.is_directory(); });
}

void dropMissingAcceptPaths(AcceptPathList& list) {
    std::erase_if(list, [](const AcceptPathEntry& entry) { return !entry.folder.is_directory(); });
}

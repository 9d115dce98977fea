/*
 * Turns files on disk and a shared profile record into the text the profile editor's page reads.
 * Page texts pass from a ".strings" file through the tokenizer into a sorted table, then into a
 * nested record that is written out as one string. Working profiles are gathered into three sorted
 * name sets, from a standards file, from folder listings and from the headers of the user's own
 * files, and written as nested arrays. No result is kept between calls, so every request reads its
 * sources again. The profile record is the only state the bridge object holds.
 */
#include "preferences/EditorBridge.h"

#include "ticketHandling/TicketSettings.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// Keeps the table sorted and free of duplicate keys, which the binary search here relies on at the
// next call. A value loses its trailing asterisks first, so "Size**" is stored as "Size". For
// "***" the search finds no other character and the value stays whole, as an empty one does.
void insertPair(EditorStringTable& table, ustring key, ustring value) {
    const std::string& raw = value.str();
    const auto last = raw.find_last_not_of('*');
    if (last != std::string::npos)
        value = ustring(raw.substr(0, last + 1));
    auto at = std::lower_bound(table.begin(), table.end(), key,
                               [](const auto& pair, const ustring& k) { return pair.first < k; });
    if (at != table.end() && at->first == key)
        at->second = std::move(value);
    else
        table.insert(at, {std::move(key), std::move(value)});
}

// The names of the regular files of a folder (symbolic links, folders and
// special files left out), in byte order.
std::vector<std::string> regularFiles(const UFileSpecCore& folder) {
    std::vector<std::string> names;
    if (!folder.is_valid())
        return names;
    std::error_code error;
    // The error-code forms of the iterator and of increment do not throw. A folder that is missing
    // or cannot be read yields no names, and an error midway ends the loop with the names found so
    // far.
    std::filesystem::directory_iterator it(folder.native_path(), error), end;
    for (; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        // symlink_status looks at the link itself, where status would follow it and report the
        // type of its target.
        if (std::filesystem::symlink_status(it->path(), statusError).type() ==
            std::filesystem::file_type::regular)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void writeList(std::ostream& out, const std::set<std::string>& names) {
    out << '[';
    bool first = true;
    for (const std::string& name : names) {
        if (!first)
            out << ',';
        first = false;
        write_json_string(out, ustring(name));
    }
    out << ']';
}

} // namespace

// Reads entries of the form "key" = "value"; and appends to whatever the table already holds. The
// try block encloses the whole loop, so one malformed entry stops the reading instead of being
// skipped.
void readEditorStringTable(std::istream& input, const ustring& tableName, EditorStringTable& out) {
    try {
        string_file::Tokenizer tokenizer(input);
        using Kind = string_file_token_type;
        string_file::Tokenizer::Token token;
        const auto expect = [&](Kind kind) {
            if (!tokenizer.next_token(token) || token.kind != kind)
                tokenizer.raise_unexpected();
        };
        while (tokenizer.next_token(token)) {
            if (token.kind != Kind::string)
                tokenizer.raise_unexpected();
            // The key has to be moved out now, because expect reads the following tokens into the
            // same token object.
            ustring key = std::move(token.text);
            expect(Kind::equals);
            expect(Kind::string);
            // Storing comes before the semicolon check, so a last entry that lacks only its
            // semicolon is still kept.
            insertPair(out, std::move(key), std::move(token.text));
            expect(Kind::semicolon);
        }
    } catch (const std::exception& e) {
        TS_LOG_ERROR("loadStringTable") << tableName << " : " << e.what();
    }
}

EditorStringTable loadEditorStringTable(const ustring& name) {
    EditorStringTable table;
    const UFileSpecCore path = find_localised_resource(name + ".strings");
    // A missing table is not logged; the caller simply gets an empty one.
    if (!path.is_file())
        return table;
    std::ifstream input(path.native_path(), std::ios::binary);
    if (input)
        readEditorStringTable(input, name, table);
    return table;
}

umessage editorTranslations() {
    // Pairs the field name the page looks up with the base name of the ".strings" file behind it.
    // A table that cannot be loaded still gets its field, holding an empty record.
    static const std::pair<const char*, const char*> kTables[] = {
        {"groupNames", "MVSGroupNames"},
        {"panelNames", "MVSSettingNames"},
        {"titles", "MVSTitles"},
        {"fixTitles", "MVSFixTitles"},
        {"panelDescriptions", "MVSDescriptions"},
        {"fixExtraText", "MVSFixExtra"},
        {"units", "UnitNamesShort"},
        {"panel", "ProfileEditor"},
    };
    umessage record;
    for (const auto& [field, table] : kTables)
        record.add_message_copy(field, stringTableRecord(loadEditorStringTable(table)));
    return record;
}

umessage stringTableRecord(const EditorStringTable& table) {
    umessage texts;
    for (const auto& [key, value] : table) {
        const std::string& raw = key.str();
        if (raw.empty() || raw.find_first_of("/?") != std::string::npos)
            continue;
        try {
            texts.add_string(key, value);
        } catch (const std::exception&) {
            // A key the record cannot hold stays out of the page's texts.
        }
    }
    return texts;
}

WorkingProfileSources WorkingProfileSources::installed() {
    WorkingProfileSources sources;
    sources.standardsFile =
        find_localised_resource("Required/Settings/Standards/GWGICCProfiles.json");
    sources.cmykFolder = find_localised_resource("Required/Profiles/CMYK");
    sources.rgbFolder = find_localised_resource("Required/Profiles/RGB");
    sources.grayFolder = find_localised_resource("Required/Profiles/Gray");
    const ustring data = TSPreferences::readDataFolder();
    // Without a data folder customFolder stays default-constructed, and regularFiles tests a
    // folder's validity before it lists it.
    if (!data.empty()) {
        sources.customFolder = UFileSpecCore(data);
        sources.customFolder.append("Profiles/CustomProfiles");
    }
    return sources;
}

QString workingProfilesJson(const ustring& standard, const WorkingProfileSources& sources) {
    std::set<std::string> rgb, cmyk, gray;
    if (!standard.empty() && sources.standardsFile.is_file()) {
        umessage standards;
        uint64_t count = 0;
        if (standards.read_file(sources.standardsFile) && standards.value_count(standard, count)) {
            ustring name;
            for (uint64_t i = 0; i < count; ++i)
                if (standards.get_string(standard, i, name))
                    cmyk.insert(name.str());
        }
    }
    // Fixed before the folder fills the set, because the loop over the user's files needs to know
    // later whether the standard supplied the CMYK names. An unknown standard, an unreadable file
    // or an empty list all count as no list.
    const bool noStandardList = cmyk.empty();
    if (noStandardList) {
        for (const std::string& name : regularFiles(sources.cmykFolder))
            cmyk.insert(name);
    }
    for (const std::string& name : regularFiles(sources.rgbFolder))
        rgb.insert(name);
    for (const std::string& name : regularFiles(sources.grayFolder))
        gray.insert(name);
    for (const std::string& name : regularFiles(sources.customFolder)) {
        // A user file whose name is already listed is left out, whatever its own colour space, so
        // the name appears once.
        if (rgb.count(name) || cmyk.count(name) || gray.count(name))
            continue;
        UFileSpecCore path = sources.customFolder;
        path.append(ustring(name));
        std::ifstream file;
        path.open_ifstream(file, std::ios::binary);
        char signature[4] = {};
        // An ICC profile header carries its colour space signature in bytes 16 to 19. A file
        // shorter than 20 bytes fails the read and is passed over.
        if (!file || !file.seekg(16) || !file.read(signature, 4))
            continue;
        const std::string space(signature, 4);
        // When the standard has its own list, a user's CMYK profile matches none of the three
        // branches and stays out.
        if (space == "CMYK" && noStandardList)
            cmyk.insert(name);
        else if (space == "RGB ")
            rgb.insert(name);
        else if (space == "GRAY")
            gray.insert(name);
    }
    if (cmyk.empty())
        TS_LOG_ERROR("JSTessarin::queryWorkingProfiles")
            << "no CMYK profiles: the installation's folder Required/Profiles/CMYK is empty";
    // The page receives the lists by position, so RGB, CMYK, Gray must keep this order, and an
    // empty set still writes its "[]".
    std::ostringstream out;
    out << '[';
    writeList(out, rgb);
    out << ',';
    writeList(out, cmyk);
    out << ',';
    writeList(out, gray);
    out << ']';
    return toQString(out.str());
}

JSTessarin::JSTessarin(std::shared_ptr<umessage> profile) : mProfile(std::move(profile)) {}

QString JSTessarin::translations() const {
    std::ostringstream out;
    editorTranslations().write(out);
    return toQString(out.str());
}

QString JSTessarin::profileToEdit() const {
    std::ostringstream out;
    // Without a record the page gets an empty JSON object, so its parser has something valid to
    // read.
    if (mProfile)
        mProfile->write(out);
    else
        out << "{}";
    out << '\n';
    return toQString(out.str());
}

QString JSTessarin::userUnits() const {
    return toQString(TSPreferences::read("UserUnits").str());
}

QString JSTessarin::queryWorkingProfiles(const QString& i_standard) {
    return workingProfilesJson(ustring(i_standard.toUtf8().toStdString()),
                               WorkingProfileSources::installed());
}

void JSTessarin::OUTPUTTRACE(const QString& s) {
    std::string text = s.toUtf8().toStdString();
    if (text.size() > kMaxTraceBytes) {
        // Cut at a character boundary.
        std::size_t cut = kMaxTraceBytes;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts
        // at byte 4095, byte 4096 is a continuation, the cut steps back to 4095 and the whole
        // character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    // Line breaks and other control characters become blanks, which keeps a trace on one log line.
    // The unsigned cast matters: where char is signed, the bytes of non-ASCII characters would be
    // negative and be blanked too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    TS_LOG_INFO("JSTessarin::OUTPUTTRACE") << text;
}

/*
 * Loads a check profile into a run ticket and collects the check keys marked as fixable. The two
 * functions share no state: each reads its file into a umessage and throws std::runtime_error when
 * that fails, so a caller never gets a half-filled result.
 */
#include "fix_profile.h"

#include "utils/file/ResourceFolders.h"

#include <stdexcept>

namespace benchfix {

std::shared_ptr<umessage> LoadProfileTicket(const std::string& inNameOrFile) {
    const std::string name = inNameOrFile.empty() ? "Default" : inNameOrFile;
    std::string path = name;
    // A slash or an .mvs ending marks a path, used as given: "Default" is looked up among the
    // built-in profiles, while "my.mvs" is opened relative to the current folder.
    if (name.find('/') == std::string::npos &&
        !(name.size() > 4 && name.compare(name.size() - 4, 4, ".mvs") == 0)) {
        const UFileSpecCore found =
            find_localised_resource(ustring("Required/Settings/DefaultSet/" + name + ".mvs"));
        if (!found.is_valid())
            throw std::runtime_error("no built-in profile named " + name);
        path = found.native_path();
    }
    auto profile = std::make_shared<umessage>();
    if (!profile->read_file(UFileSpecCore(ustring(path))))
        throw std::runtime_error("cannot read the profile " + name);
    auto ticket = std::make_shared<umessage>();
    ticket->append<umessage>("mvs", umessage_details::type_message, profile, true);
    return ticket;
}

std::vector<ustring> FixableKeys() {
    const UFileSpecCore file =
        find_localised_resource(ustring("PDFDetectableProblemDescriptions.json"));
    umessage descriptions;
    if (!file.is_valid() || !descriptions.read_file(file))
        throw std::runtime_error("cannot read the problem descriptions");
    std::vector<ustring> keys;
    for (const ustring& name : descriptions.names()) {
        umessage entry;
        // An entry without the flag counts as not fixable.
        if (descriptions.get_message_at(name, 0, entry) && entry.bool_at_path_or("fixable", false))
            keys.push_back(name);
    }
    return keys;
}

} // namespace benchfix

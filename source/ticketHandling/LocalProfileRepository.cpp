#include "ticketHandling/LocalProfileRepository.h"

#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

bool LocalProfileRepository::isProfileName(const ustring& name) {
    if (name.empty() || name.starts_with("/") || name.find_char('\\') != ustring::npos ||
        name.find_char('\0') != ustring::npos)
        return false;
    for (const ustring& part : ustring::split(name, '/'))
        if (part == ".." || part == ".")
            return false;
    return true;
}

bool LocalProfileRepository::getProfile(const UFileSpecCore& path, WMVS& out) {
    TS_LOG_DEBUG("LocalProfileRepository::getProfile")
        << "LocalProfileRepository::getProfile - trying to load: " << path.path();
    TS_LOG_DEBUG("LocalProfileRepository::getProfile")
        << "LocalProfileRepository::getProfile - file exists: " << path.exists();
    auto profile = std::make_shared<umessage>();
    if (!path.is_file() || !profile->read_file(path)) {
        TS_LOG_DEBUG("LocalProfileRepository::getProfile")
            << "LocalProfileRepository::getProfile - umessage_magic_read failed";
        return false;
    }
    TS_LOG_DEBUG("LocalProfileRepository::getProfile")
        << "LocalProfileRepository::getProfile - umessage_magic_read succeeded";
    if (profile->what().empty())
        profile->set_what(path.name(false));
    out.profile = profile;
    out.checks.reset();
    profile->get_message_ptr("checks", 0, out.checks);
    TS_LOG_DEBUG("LocalProfileRepository::getProfile")
        << "LocalProfileRepository::getProfile - WMVS created successfully";
    return true;
}

UFileSpecCore LocalProfileRepository::profilePath(const UFileSpecCore& dataFolder,
                                                  const ustring& name) {
    if (!isProfileName(name))
        return UFileSpecCore();
    const ustring file = name + ".mvs";
    UFileSpecCore builtIn = find_localised_resource("Required/Settings/DefaultSet");
    if (!builtIn.path().empty() && builtIn.append(file) && builtIn.is_file())
        return builtIn;
    UFileSpecCore user = dataFolder;
    if (user.path().empty() || !user.append("Settings") || !user.append(file))
        return UFileSpecCore();
    return user;
}

bool LocalProfileRepository::getProfileByName(const UFileSpecCore& dataFolder, const ustring& name,
                                              WMVS& out) {
    const UFileSpecCore path = profilePath(dataFolder, name);
    if (path.path().empty())
        return false;
    return getProfile(path, out);
}

/*
 * Copies a ticket and completes the copy in three steps: the destinations, the local check
 * settings, then the plugin report. Destinations that can't be looked up are dropped, and the rest
 * get their settings from the database reader when there is one. The local profile comes from the
 * first source that yields one: the given file, a profile with that file's name, or the name held
 * by the ticket or the caller's fallback. A source that yields nothing leaves what the ticket
 * already held.
 */
#include "ticketHandling/EffectiveProfile.h"
#include "ticketHandling/MessageValues.h"

#include "ticketHandling/LocalProfileRepository.h"

#include "utils/log/Logger.h"

namespace {

using namespace ticketvalues;

using umessage_details::type_message;
using umessage_details::type_string;

// Keeps the destinations that name publisher, publication and section, each
// with the database's settings as its "mvs" when the database has them.
void completeDestinations(umessage& profile, const std::shared_ptr<TSDBReader>& reader) {
    uint64_t count = 0;
    profile.value_count("destinations", count);
    // The index moves on only past a kept destination, because an erase shifts the later ones
    // down. With three destinations and the second one incomplete, index 1 is erased, count
    // becomes 2, and index 1 is then the former third.
    for (uint64_t i = 0; i < count;) {
        std::shared_ptr<umessage> destination;
        if (!profile.get_message_ptr("destinations", i, destination) || !destination) {
            profile.erase_value("destinations", i);
            --count;
            continue;
        }
        const ustring publication = stringAt(*destination, "publication", 0);
        const ustring publisher = stringAt(*destination, "publisher", 0);
        const ustring section = stringAt(*destination, "section", 0);
        if (publication.empty() || publisher.empty() || section.empty()) {
            profile.erase_value("destinations", i);
            --count;
            continue;
        }
        if (reader) {
            if (auto settings = reader->getDestinationSettings(publisher, publication, section)) {
                auto mvs = std::make_shared<umessage>();
                // The settings message is named after the second "publication" value (index 1),
                // while the lookup above uses the first.
                mvs->set_what(stringAt(*destination, "publication", 1));
                mvs->append<umessage>("checks", type_message,
                                      std::make_shared<umessage>(*settings));
                // Erasing first leaves a single "mvs". If the database has no settings for the
                // destination, an "mvs" copied from the ticket stays.
                destination->erase("mvs");
                destination->append<umessage>("mvs", type_message, mvs);
            }
        }
        ++i;
    }
}

} // namespace

WEffectiveProfileT buildEffectiveProfile(const UFileSpecCore& dataFolder,
                                         const std::shared_ptr<TSDBReader>& reader,
                                         const WConstTicketT& ticket, const UFileSpecCore& mvsFile,
                                         const ustring& fallbackName,
                                         const umessage* pluginReport) {
    WEffectiveProfileT profile(WEffectiveProfileT::copyTicket(ticket));
    umessage& message = *profile.message();
    completeDestinations(message, reader);

    TS_LOG_DEBUG("buildEffectiveProfile")
        << "buildEffectiveProfile: MVS file path: " << mvsFile.path();
    TS_LOG_DEBUG("buildEffectiveProfile")
        << "buildEffectiveProfile: MVS file exists: " << mvsFile.is_file();
    WMVS local;
    ustring name;
    // An empty path leaves baseName empty, which rules out the lookup by file name below.
    const ustring baseName = mvsFile.path().empty() ? ustring() : mvsFile.name(false);
    if (mvsFile.is_file() && LocalProfileRepository::getProfile(mvsFile, local)) {
        TS_LOG_DEBUG("buildEffectiveProfile")
            << "buildEffectiveProfile: Successfully loaded uploaded MVS file";
        name = baseName;
    } else if (!baseName.empty() &&
               LocalProfileRepository::getProfileByName(dataFolder, baseName, local)) {
        TS_LOG_DEBUG("buildEffectiveProfile")
            << "buildEffectiveProfile: Found MVS by name: " << baseName;
        name = baseName;
    } else if (reader) {
        TS_LOG_DEBUG("buildEffectiveProfile")
            << "buildEffectiveProfile: Failed to load MVS file, falling back to database";
        // The profile name in the ticket goes before fallbackName. This branch needs a reader,
        // although the profile itself is looked up in dataFolder.
        name = stringAt(message, "local", 0);
        if (name.empty())
            name = fallbackName;
        TS_LOG_DEBUG("buildEffectiveProfile")
            << "buildEffectiveProfile: Using fallback profile name: " << name;
        // The result isn't checked here: whether local was filled decides below.
        LocalProfileRepository::getProfileByName(dataFolder, name, local);
    }
    // Name and settings are replaced together, so "local" names the profile that "mvs" holds. When
    // no source filled local, both stay as the ticket had them.
    if (!local.empty()) {
        TS_LOG_DEBUG("buildEffectiveProfile")
            << "buildEffectiveProfile: Setting local check settings: " << name;
        message.erase("local");
        message.append<ustring>("local", type_string, name);
        message.erase("mvs");
        message.append<umessage>("mvs", type_message, std::make_shared<umessage>(*local.profile));
    } else {
        TS_LOG_DEBUG("buildEffectiveProfile")
            << "buildEffectiveProfile: localCheckSettings is null!";
    }
    if (pluginReport && !pluginReport->empty()) {
        message.erase("plugin_report");
        message.append<umessage>("plugin_report", type_message,
                                 std::make_shared<umessage>(*pluginReport));
    }
    return profile;
}

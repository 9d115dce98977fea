// The ICC profile files that the check settings of an effective profile
// name: three working-space profiles (RGB, CMYK, Gray) and two output
// profiles (CMYK, Gray). Each name is looked for first among the program's
// required profiles ("Required/Profiles/<model>/" in the resources), then
// under the data folder ("Profiles/CustomProfiles" for working spaces,
// "Profiles" for output profiles).
//
// Profile names reach the settings from tickets, check-settings files and
// the server's database, so they are taken only as plain file names: a name
// holding "/", "\" or a NUL byte, or being "." or "..", is refused and
// leaves its path as given. A file is used only when it is a regular file;
// a name whose data-folder entry is something else (a folder, a pipe, a
// device) is treated as not found there.
#pragma once

#include "Settings/WCheckProfile.h"
#include "datastruct/TicketRecord.h"
#include "utils/file/UFileSpecCore.h"

#include <array>

// Flag values: the path lies among the required profiles (or nothing better
// was found), or it lies under the data folder.
constexpr int kProfileFromResources = 1;
constexpr int kProfileFromDataFolder = 0;

// The check-settings view of the effective profile's "mvs" record.
WCheckProfile effectiveCheckProfile(const WEffectiveProfileT& profile);

// RGB, CMYK and Gray working-space profiles of "Setting_WorkingSpaceProfiles"
// (the pdf engine's default where the setting lacks a name). False, with
// nothing touched, when the profile has no record, an empty one or no "mvs".
bool listWorkingSpaceProfiles(const UFileSpecCore& dataFolder, const WEffectiveProfileT& profile,
                              std::array<UFileSpecCore, 3>& paths,
                              std::array<int, 3>* flags = nullptr);

// CMYK and Gray output profiles: the first destination's own
// "Setting_ProcessProfile" and "Setting_GrayscaleProfile", else the
// profile's "Setting_LocalOutputProfiles", else that setting's default.
// False as above.
bool listOutputProfiles(const UFileSpecCore& dataFolder, const WEffectiveProfileT& profile,
                        std::array<UFileSpecCore, 2>& paths, std::array<int, 2>* flags = nullptr);

// True for a name that stays inside the folder it is appended to: not
// empty, not "." or "..", without "/", "\" or NUL.
bool isPlainProfileName(const ustring& name);

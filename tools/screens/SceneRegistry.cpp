/*
 * Gathers list functions during static initialisation, then calls them to append their scenes.
 */
#include "Stage.h"

namespace {

std::vector<std::vector<Scene> (*)()>& registeredLists() {
    // Built on first use, as registrations may run before this file's statics.
    static std::vector<std::vector<Scene> (*)()> lists;
    return lists;
}

} // namespace

SceneRegistration::SceneRegistration(std::vector<Scene> (*list)()) {
    registeredLists().push_back(list);
}

std::vector<Scene> withRegisteredScenes(std::vector<Scene> own) {
    for (auto list : registeredLists())
        for (Scene& scene : list())
            own.push_back(std::move(scene));
    return own;
}

/*
 * Keeps one process-wide map from type word to engine functions, which registration fills and the
 * two lookups read.
 */
#include "PreflightEngine.h"

#include <map>

namespace {

std::map<ustring, EngineRegistration>& registry() {
    // Built on the first call, so registering from another file's static initialiser also finds a
    // constructed map.
    static std::map<ustring, EngineRegistration> engines;
    return engines;
}

} // namespace

void RegisterPreflightEngine(const ustring& type, PreflightEngineFactory factory,
                             PreflightFileMatcher matcher, ProblemDescriptionGetter getter) {
    // emplace leaves an existing entry untouched.
    registry().emplace(type, EngineRegistration{factory, matcher, getter});
}

PEPreflightEngine* CreatePreflightEngine(const ustring& type, const umessage* context) {
    auto found = registry().find(type);
    // A type registered without a factory answers like an unknown one.
    if (found == registry().end() || found->second.factory == nullptr)
        return nullptr;
    return found->second.factory(context);
}

const ProblemDescriptionTable* GetEngineProblemDescriptions(const ustring& type) {
    auto found = registry().find(type);
    if (found == registry().end() || found->second.problemDescriptions == nullptr)
        return nullptr;
    return found->second.problemDescriptions();
}

/*
 * Keeps one session maker for the whole process and calls it for each new session.
 */
#include "app/DTSoapHelper.h"

#include <utility>

namespace {

// A function-local static is built on first use, so a static initialiser elsewhere can install a
// maker before this unit's globals are set up.
DTSoapSessionFactory& sessionFactory() {
    static DTSoapSessionFactory factory;
    return factory;
}

} // namespace

DTSoapSessionFactory setDTSoapSessionFactory(DTSoapSessionFactory factory) {
    return std::exchange(sessionFactory(), std::move(factory));
}

std::unique_ptr<DTSoapHelper> openDTSoapSession(const ustring& firstPart, const ustring& secondPart,
                                                const ustring& installationId) {
    const DTSoapSessionFactory& factory = sessionFactory();
    if (!factory)
        return nullptr;
    return factory(firstPart, secondPart, installationId);
}

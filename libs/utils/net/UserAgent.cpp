/*
 * Holds one text for the whole process; reads and writes share a mutex, and readers get a copy
 * rather than a reference.
 */
#include "utils/net/UserAgent.h"

#include "utils/net/HeaderText.h"
#include "utils/system/BuildInfo.h"

#include <mutex>

namespace {

std::mutex& agentMutex() {
    static std::mutex m;
    return m;
}

// Created at first use, so other static initialisers can call it.
ustring& agentText() {
    static ustring text("Tessarin/6.0");
    return text;
}

} // namespace

ustring httpUserAgent() {
    std::lock_guard<std::mutex> lock(agentMutex());
    return agentText();
}

bool setHttpUserAgent(const ustring& agent) {
    if (!isSafeHeaderText(agent.view()))
        return false;
    std::lock_guard<std::mutex> lock(agentMutex());
    agentText() = agent;
    return true;
}

ustring applicationUserAgent() {
    return ustring("Tessarin/") + tsu::buildVersion();
}

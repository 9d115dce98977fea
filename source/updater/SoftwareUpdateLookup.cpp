#include "updater/SoftwareUpdateLookup.h"

#include <utility>

namespace {
std::function<void(bool)>& hook() {
    static std::function<void(bool)> h;
    return h;
}
} // namespace

std::function<void(bool)> setSoftwareUpdateHook(std::function<void(bool)> h) {
    return std::exchange(hook(), std::move(h));
}

SoftwareUpdateLookup::SoftwareUpdateLookup() = default;
SoftwareUpdateLookup::~SoftwareUpdateLookup() = default;

void SoftwareUpdateLookup::start(bool force) {
    if (hook())
        hook()(force);
}

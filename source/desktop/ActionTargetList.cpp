#include "desktop/ActionTargetList.h"

namespace tsui {

ActionTargetList& ActionTargetList::instance() {
    static ActionTargetList list;
    return list;
}

void ActionTargetList::registerActionTarget(QObject* target) {
    if (!target || target->objectName().isEmpty())
        return;
    const QByteArray utf8 = target->objectName().toUtf8();
    const ustring name(utf8.constData(), size_t(utf8.size()));
    unregisterActionTarget(target); // registered before under another name
    auto taken = byName_.find(name);
    if (taken != byName_.end()) // the name's former holder loses its entry
        unregisterActionTarget(taken->second);
    byName_[name] = target;
    nameOf_[target] = name;
    connect(target, &QObject::destroyed, this, &ActionTargetList::unregisterActionTarget);
}

QObject* ActionTargetList::find(const ustring& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void ActionTargetList::unregisterActionTarget(QObject* i_target) {
    // Found by the object, not by its name: the name may have changed since
    // it was registered, and a destroyed object's name is no longer to be
    // trusted.
    auto it = nameOf_.find(i_target);
    if (it == nameOf_.end())
        return;
    byName_.erase(it->second);
    nameOf_.erase(it);
    disconnect(i_target, nullptr, this, nullptr);
}

} // namespace tsui

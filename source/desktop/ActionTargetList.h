// The registry of named menu-command receivers: an action of main_ui.xml
// whose target attribute is neither empty nor "qApp" calls its slot on the
// object registered under that name.
#pragma once

#include "utils/string/ustring.h"

#include <QObject>
#include <map>

namespace tsui {

class ActionTargetList : public QObject {
    Q_OBJECT

  public:
    // The program's one registry.
    static ActionTargetList& instance();

    // Registers the object under its current object name (replacing an
    // object registered under that name before); the entry leaves when the
    // object is destroyed or unregistered, whatever its name is then. An
    // object without a name is not registered.
    void registerActionTarget(QObject* target);

    // The object registered under the name, or null.
    QObject* find(const ustring& name) const;

  public slots:
    // Removes the object's entry and the registry's connections to it.
    void unregisterActionTarget(QObject* i_target);

  private:
    std::map<ustring, QObject*> byName_;
    std::map<QObject*, ustring> nameOf_; // the name each object is registered under
};

} // namespace tsui

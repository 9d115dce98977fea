#pragma once

#include <QString>

// The path of a resource file of the GUI (icons, forms, image strips) for the
// user-interface language, as find_localised_resource finds it; the empty
// text when no language folder and not the resources folder hold it.
QString uiResourcePath(const QString& relative);

// The folder the GUI looks in instead of the resources folder beside the
// program (tests and tools point it at their own files); the empty text goes
// back to the program's folder.
void setUiResourcesFolder(const QString& folder);
QString uiResourcesFolder();

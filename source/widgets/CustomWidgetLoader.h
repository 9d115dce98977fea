#pragma once

#include <QString>
#include <QUiLoader>
#include <functional>
#include <map>

// Loads .ui forms and creates the program's own widget classes named in
// them. Callers register a factory for each class their form names, then
// load the form; a class neither registered nor "QWebEngineView" is left to
// Qt's own factory (a class Qt does not know either gives no widget).
// Relative paths inside forms resolve against the resources folder.
class CustomWidgetLoader : public QUiLoader {
  public:
    using Factory = std::function<QWidget*(QWidget* parent, const QString& name)>;

    CustomWidgetLoader();

    // Class name -> creator of a widget with that parent and object name.
    std::map<QString, Factory> registry;

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

    // Loads a form from the device, checked first: a form over 16 MiB, not
    // well-formed, or nested deeper than kMaxFormDepth elements gives null
    // (Qt's form reader recurses per element and would overflow the stack).
    QWidget* loadForm(QIODevice* device, QWidget* parent = nullptr);
    static constexpr int kMaxFormDepth = 256;
};

// Loads the form resource of that file name (as uiResourcePath finds it)
// with the loader; null when the file is missing or holds no widget.
QWidget* loadFormResource(CustomWidgetLoader& loader, const QString& fileName,
                          QWidget* parent = nullptr);

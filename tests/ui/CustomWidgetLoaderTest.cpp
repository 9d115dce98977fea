// Forms with the program's own widget classes, a web view and classes
// nobody knows.
#include "widgets/CustomWidgetLoader.h"
#include "ui_resources_fixture.h"
#include "widgets/TSElidedLabel.h"

#include <QBuffer>
#include <QLabel>
#include <memory>

namespace {

// Every form declares both custom classes with their base classes, used or not. A class outside
// this list, such as NoSuchWidget, gives the loader no base to fall back on.
QByteArray form(const QByteArray& topClass, const QByteArray& children) {
    return "<ui version=\"4.0\"><class>Form</class>"
           "<widget class=\"" +
           topClass + "\" name=\"Form\">" + children +
           "</widget>"
           "<customwidgets>"
           "<customwidget><class>TSElidedLabel</class><extends>QLabel</extends>"
           "<header>TSElidedLabel.h</header></customwidget>"
           "<customwidget><class>QWebEngineView</class><extends>QWidget</extends>"
           "<header>QtWebEngineWidgets/QWebEngineView</header></customwidget>"
           "</customwidgets></ui>";
}

QByteArray child(const char* className, const char* name) {
    return QByteArray("<widget class=\"") + className + "\" name=\"" + name + "\"/>";
}

// The buffer lives only for this call, so the form has to be read completely before loadForm
// returns. The caller owns the top widget and, through it, the children; a refused form comes back
// as null.
std::unique_ptr<QWidget> load(CustomWidgetLoader& loader, const QByteArray& text) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return std::unique_ptr<QWidget>(loader.loadForm(&buffer));
}

} // namespace

using FormLoader = UiResourcesTest;

TEST_F(FormLoader, RegisteredClassesComeFromTheirFactories) {
    CustomWidgetLoader loader;
    EXPECT_TRUE(loader.registry.empty());
    EXPECT_EQ(loader.workingDirectory().path(), resources.path());
    int made = 0;
    // The factory must set the object name itself for its label to be certain of being found as
    // "pathLabel" below. The counter shows that the plain QLabel beside it does not pass through
    // here.
    loader.registry["TSElidedLabel"] = [&made](QWidget* parent, const QString& name) {
        ++made;
        auto* label = new TSElidedLabel(parent);
        label->setObjectName(name);
        return label;
    };
    auto top = load(
        loader, form("QWidget", child("TSElidedLabel", "pathLabel") + child("QLabel", "plain")));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(made, 1);
    auto* label = top->findChild<QLabel*>("pathLabel");
    ASSERT_NE(label, nullptr);
    // A plain QLabel, the declared base class, would pass the lookup above; only the cast proves
    // that the factory's object is in the form.
    EXPECT_NE(dynamic_cast<TSElidedLabel*>(label), nullptr);
    EXPECT_EQ(label->parentWidget(), top.get());
    EXPECT_NE(top->findChild<QLabel*>("plain"), nullptr);
}

TEST_F(FormLoader, WebViewsAreMadeByTheLoader) {
    CustomWidgetLoader loader;
    auto top = load(loader, form("QWidget", child("QWebEngineView", "report")));
    ASSERT_NE(top, nullptr);
    QWidget* view = top->findChild<QWidget*>("report");
    ASSERT_NE(view, nullptr);
    // Comparing the class name needs no web engine header, and it tells a real view from a bare
    // QWidget, the base the form declares.
    EXPECT_STREQ(view->metaObject()->className(), "QWebEngineView");
}

TEST_F(FormLoader, UnknownClassesGiveNoWidget) {
    CustomWidgetLoader loader;
    // An unknown child is left out while its sibling stays. An unknown top widget, or XML that
    // breaks off, leaves nothing to return, so the result is null.
    auto top =
        load(loader, form("QWidget", child("NoSuchWidget", "ghost") + child("QLabel", "kept")));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->findChild<QWidget*>("ghost"), nullptr);
    EXPECT_NE(top->findChild<QLabel*>("kept"), nullptr);
    EXPECT_EQ(load(loader, form("NoSuchWidget", "")), nullptr);
    EXPECT_EQ(load(loader, "<ui version=\"4.0\"><widget"), nullptr);
}

TEST_F(FormLoader, FormResourcesAreFoundInTheResourcesFolder) {
    write("Small.ui", form("QWidget", child("QLabel", "inside")));
    CustomWidgetLoader loader;
    std::unique_ptr<QWidget> top(loadFormResource(loader, "Small.ui"));
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top->findChild<QLabel*>("inside"), nullptr);
    // A form that does not exist gives null, like one that cannot be read.
    EXPECT_EQ(loadFormResource(loader, "Missing.ui"), nullptr);
}

TEST_F(FormLoader, FormsNestedTooDeepAreRefusedUnread) {
    // Qt's reader recursed through 100,000 nested widgets until the stack
    // ran out; the check refuses the form before Qt sees it.
    auto nested = [](int depth) {
        QByteArray inner;
        for (int i = 0; i < depth; ++i)
            inner += "<widget class=\"QWidget\" name=\"w" + QByteArray::number(i) + "\">";
        // As many closing tags as opening ones keep the XML well formed, so depth alone can be the
        // reason for a refusal.
        for (int i = 0; i < depth; ++i)
            inner += "</widget>";
        return form("QWidget", inner);
    };
    CustomWidgetLoader loader;
    // Twenty levels inside the form's own top widget must still load, which keeps the check from
    // refusing ordinary forms.
    EXPECT_NE(load(loader, nested(20)), nullptr);
    EXPECT_EQ(load(loader, nested(100000)), nullptr);
}

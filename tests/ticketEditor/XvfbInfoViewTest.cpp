// The info pages in a real web view (X display only: the CTest entry
// ticketeditor_tests_xvfb runs these under xvfb-run): the page set is
// accepted by the view's navigation rule and its shown text is the stored
// values, markup in them shown as text.
#include "editor_fixture.h"

#include "gui_test.h"
#include "ticketEditor/InfoPages.h"
#include "ticketEditor/InfoWebView.h"
#include "tsdb/source/DBRecords.h"
#include "widgets/WebView.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace editortest;

namespace {

// The view's text once the page set by show has loaded; empty when none did.
template <class Show> QString shownTextOf(QWebEngineView* view, Show show) {
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    show();
    if (!testsupport::waitForSignal(loaded, testsupport::kLongWorkWaitMs) ||
        !loaded.last().at(0).toBool())
        return QString();
    QString text;
    bool done = false;
    view->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    testsupport::waitUntil([&] { return done; }, testsupport::kLongWorkWaitMs);
    return text;
}

QString shownText(QWebEngineView* view, const QString& html) {
    return shownTextOf(view, [&] { showInfoPage(view, html); });
}

} // namespace

class XvfbInfoView : public PageTest {};

TEST_F(XvfbInfoView, ShownTextIsTheStoredValues) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (ticketeditor_tests_xvfb)";
    const auto found = reader->getPublisherByCode("HOS");
    ASSERT_TRUE(found);
    DBPublisher hostile = *found;
    hostile.companyName.clear(); // the name heads the page
    std::unique_ptr<QWidget> widget(createWebView(nullptr, "webView"));
    auto* view = qobject_cast<QWebEngineView*>(widget.get());
    ASSERT_NE(view, nullptr);
    view->resize(800, 600);
    view->show();
    const QString text = shownText(view, publisherInfoHtml(hostile));
    ASSERT_FALSE(text.isEmpty());
    for (const char* value :
         {"<script>alert('x')</script> \"Quoted\" & Sons", "<b>1 Main St</b>",
          "a\"b@hostile.example", "javascript:alert(1)", "https://hostile.example/'x'"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(value))) << value << "\n" << text.toStdString();

    // A page's own script never runs.
    const QString scripted = shownText(
        view, "<html><head><title>still</title></head><body>text"
              "<script>document.title = 'ran'; document.body.textContent = 'ran';</script>"
              "</body></html>");
    EXPECT_EQ(scripted, "text");
    EXPECT_EQ(view->page()->title(), "still");
}

TEST_F(XvfbInfoView, EmptyRequestShowsTheCurrentDestination) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (ticketeditor_tests_xvfb)";
    load(R"({"local":"","operator":"","destinations":[{"identifier":"a","style":"process",
             "width":283.46456692913387,"depth":141.73228346456693}]})");
    std::unique_ptr<QWidget> widget(createWebView(nullptr, "webView"));
    auto* view = qobject_cast<QWebEngineView*>(widget.get());
    ASSERT_NE(view, nullptr);
    view->show();
    EXPECT_EQ(shownText(view, "<p>before</p>"), "before");
    // No current destination: the page stays.
    model.setCurrentRow(-1);
    QSignalSpy loaded(view, &QWebEngineView::loadStarted);
    showRequestedPage(view, QString(), model, reader);
    EXPECT_EQ(loaded.count(), 0);
    model.setCurrentRow(0);
    const QString page =
        shownTextOf(view, [&] { showRequestedPage(view, QString(), model, reader); });
    EXPECT_TRUE(page.contains("The suggested document size is 50mm x 100mm (H x W)."))
        << page.toStdString();
    EXPECT_EQ(shownTextOf(view, [&] { showRequestedPage(view, "<p>info</p>", model, reader); }),
              "info");
}

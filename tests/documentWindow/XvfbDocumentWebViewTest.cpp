// The document window's web view made ahead, on a real display: a window
// takes the view that waits, its page already started before the window is
// ever shown; a closed window's view waits for the next window with its page
// emptied; with keeping off no view waits and a window makes its own.
#include "XvfbRoadFixture.h"

#include "ticketEditor/InfoWebView.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace xvfb_document_web_view_test {

namespace {

using xvfbroad::serveUntil;

class XvfbDocumentWebView : public xvfbroad::XvfbRoadFixture {
  protected:
    // No view is made again after a take unless a case asks for it: the
    // cases below follow one view from window to window.
    void SetUp() override {
        XvfbRoadFixture::SetUp();
        setInfoWebViewRefillDelay(-1);
    }
    void TearDown() override {
        XvfbRoadFixture::TearDown();
        keepInfoWebViewReady(false);
        setInfoWebViewRefillDelay(1000);
    }

    QWebEngineView* webViewOf(TSDocumentQt* w) const {
        return w ? w->findChild<QWebEngineView*>(QStringLiteral("webView")) : nullptr;
    }

    // Keeping on, until the made-ahead view waits.
    QPointer<QWebEngineView> waitForView() {
        keepInfoWebViewReady(true);
        serveUntil([] { return waitingInfoWebView() != nullptr; });
        return qobject_cast<QWebEngineView*>(waitingInfoWebView());
    }

    // Whether the view's page comes to show text that holds (its text is
    // asked for again and again, within the bound of a GUI wait).
    template <class Holds> static bool comesToShow(QWebEngineView* view, Holds holds) {
        return windowtest::pumpUntil([&] { return holds(shownText(view)); });
    }

    // The text the view's page shows now.
    static QString shownText(QWebEngineView* view) {
        QString text = QStringLiteral("(no answer)");
        bool answered = false;
        view->page()->toPlainText([&](const QString& t) {
            text = t;
            answered = true;
        });
        serveUntil([&] { return answered; });
        return text;
    }
};

} // namespace

// The window takes the view that waits, with the restricted page, started
// (its renderer running) while the window has not been shown; shown, the
// view is in the window; no view waits after.
TEST_F(XvfbDocumentWebView, WindowTakesTheViewMadeAheadWithItsPageStarted) {
    const QPointer<QWebEngineView> ahead = waitForView();
    ASSERT_TRUE(ahead) << "no view was made ahead";
    EXPECT_FALSE(ahead->isVisible());
    EXPECT_EQ(ahead->parentWidget(), nullptr);

    make();
    ASSERT_TRUE(window);
    ASSERT_FALSE(window->isVisible());
    QWebEngineView* view = webViewOf(window);
    ASSERT_TRUE(view);
    EXPECT_EQ(view, ahead.data());
    EXPECT_EQ(waitingInfoWebView(), nullptr);
    EXPECT_TRUE(window->isAncestorOf(view));
    EXPECT_FALSE(view->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_TRUE(windowtest::pumpUntil([&] { return view->page()->renderProcessPid() != 0; }))
        << "the page was not started before the window showed";

    window->show();
    EXPECT_TRUE(serveUntil([&] { return view->isVisible() && view->page()->isVisible(); }));
}

// A closed window's view, the page it showed emptied, waits out of any
// window; the next window takes that one; a second closed window's view goes
// with its window while one waits.
TEST_F(XvfbDocumentWebView, ClosedWindowsViewServesTheNextWithItsPageEmptied) {
    ASSERT_TRUE(waitForView());
    make();
    ASSERT_TRUE(window);
    window->show();
    QPointer<QWebEngineView> first = webViewOf(window);
    ASSERT_TRUE(first);
    showInfoPage(first, QStringLiteral("<p>first document's destination</p>"));
    ASSERT_TRUE(comesToShow(first, [](const QString& t) { return t.contains("first document"); }));

    delete window.data();
    ASSERT_TRUE(first) << "the view went with its window";
    EXPECT_EQ(waitingInfoWebView(), first.data());
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(comesToShow(first, [](const QString& t) { return t.trimmed().isEmpty(); }))
        << shownText(first).toStdString();

    make();
    ASSERT_TRUE(window);
    EXPECT_EQ(webViewOf(window), first.data());
    TSDocumentQt* second = window;
    make(); // none waits: a view of its own
    QPointer<QWebEngineView> own = webViewOf(window);
    ASSERT_TRUE(own);
    EXPECT_NE(own.data(), first.data());
    delete second; // its view waits again
    EXPECT_EQ(waitingInfoWebView(), first.data());
    delete window.data(); // one waits: this one goes
    EXPECT_TRUE(serveUntil([&] { return own.isNull(); }));
    EXPECT_EQ(waitingInfoWebView(), first.data());
}

// After a window took the view, another is made ahead: a second window
// opened while the first is still open takes that one, started, instead of
// making its own; the first window's view then goes with its window.
TEST_F(XvfbDocumentWebView, AnotherViewIsMadeAheadAfterATake) {
    setInfoWebViewRefillDelay(0);
    const QPointer<QWebEngineView> ahead = waitForView();
    ASSERT_TRUE(ahead);
    make();
    ASSERT_TRUE(window);
    TSDocumentQt* first = window;
    ASSERT_EQ(webViewOf(first), ahead.data());
    ASSERT_TRUE(serveUntil([] { return waitingInfoWebView() != nullptr; }))
        << "no view was made again";
    const QPointer<QWebEngineView> next = qobject_cast<QWebEngineView*>(waitingInfoWebView());
    ASSERT_TRUE(next);
    EXPECT_NE(next.data(), ahead.data());
    EXPECT_TRUE(windowtest::pumpUntil([&] { return next->page()->renderProcessPid() != 0; }))
        << "the page made again was not started";

    make();
    ASSERT_TRUE(window);
    EXPECT_EQ(webViewOf(window), next.data());
    ASSERT_TRUE(serveUntil(
        [&] { return waitingInfoWebView() != nullptr && waitingInfoWebView() != next.data(); }));
    delete first; // one waits: its view goes with it
    EXPECT_TRUE(serveUntil([&] { return ahead.isNull(); }));
    EXPECT_NE(waitingInfoWebView(), nullptr);
}

// Keeping off deletes the view that waits; a window then makes a view of
// its own, which goes with its window.
TEST_F(XvfbDocumentWebView, KeepingOffLeavesEachWindowItsOwnView) {
    const QPointer<QWebEngineView> ahead = waitForView();
    ASSERT_TRUE(ahead);
    keepInfoWebViewReady(false);
    EXPECT_TRUE(ahead.isNull());
    make();
    ASSERT_TRUE(window);
    QPointer<QWebEngineView> own = webViewOf(window);
    ASSERT_TRUE(own);
    delete window.data();
    EXPECT_TRUE(serveUntil([&] { return own.isNull(); }));
    EXPECT_EQ(waitingInfoWebView(), nullptr);
}

} // namespace xvfb_document_web_view_test

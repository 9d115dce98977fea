// The soft-proof session on a real X display (1920 x 1080): the calibration
// test over the monitor profile that the root window announces, with the
// clock set; the full-screen image; the answers; the document controller's
// state after an accepted proof.
#include "softproofing/SoftProofSession.h"
#include "ScriptedDocumentView.h"
#include "softproof_fixtures.h"
#include "softproofing/MonitorProfile.h"

#include "app/TSDocument.h"
#include "utils/string/StringTable.h"
#include "utils/string/StringTableQt.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace softproofsessiontest {

using softprooftest::datedProfileDate;
using softprooftest::fixture;
using softprooftest::fixturePath;
using softprooftest::setRootIccProfile;

// Most tests here put a profile on the root window and set the clock, create a session, run it,
// and then answer it by a call, a key or a click. The answer comes out through the session's
// finished signal, and settle() then carries out the deletions that were put off. The profile, the
// clock and the running session are shared by the whole process or display, so the test class
// resets them around each of its tests. A session left unanswered would make the next create()
// return null.
QString sessionText(const char* key) {
    return localised_qstring(ustring(key), ustring("SoftProofingSession"));
}

// The order of the two calls matters: the days are filled in first, then the limit. For example,
// 40 and 30 give the text for a calibration 40 days old against a limit of 30.
QString filled(const char* key, int days, int limit) {
    return QString::fromStdString(ustring_load(ustring(key), ustring("SoftProofingSession"))
                                      .arg_int(days)
                                      .arg_int(limit)
                                      .str());
}

// The expected messages are compared as whole strings, so this markup has to match the session's
// own character for character.
QString red(const QString& text) {
    return QStringLiteral("<font color=\"red\">%1</font>").arg(text);
}

// Runs deferred deletions and pending events.
void settle() {
    // processEvents alone may leave deferred deletions waiting, so they are sent by name. The
    // rounds are repeated because handling an event or destroying an object can post further ones.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

std::shared_ptr<umessage> limits(std::optional<int> warn, std::optional<int> fault) {
    auto settings = std::make_shared<umessage>();
    settings->add_string(ustring("id"), ustring("proof"));
    // This tests whether a limit is given, not its value: 0 is still written to the message, while
    // an absent limit leaves the field out. The calibration test has a case for each.
    if (warn)
        settings->append<int>(ustring("warn"), umessage_details::type_int, *warn);
    if (fault)
        settings->append<int>(ustring("fault"), umessage_details::type_int, *fault);
    return settings;
}

QImage proofImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The same colour as the ink that the full-screen test looks for in its screenshot.
    image.fill(QColor(200, 30, 40));
    return image;
}

class XvfbSoftProof : public ::testing::Test {
  protected:
    void SetUp() override {
        // Fatal, since the root window's property needs a real X connection; another Qt platform
        // would make the tests meaningless.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        setRootIccProfile(nullptr);
    }
    void TearDown() override {
        // This also runs after a fatal assertion ended a test early, so a session left open cannot
        // block the next test. Rejecting comes before settle(), which then clears away the
        // windows.
        if (SoftProofSession* open = SoftProofSession::running())
            open->reject();
        settle();
        setSoftProofClock(nullptr);
        setRootIccProfile(nullptr);
    }
    // The clock stands `seconds` after the dated profile's date.
    static void clockAfterProfileDate(int64_t seconds) {
        // The seconds are captured by value because the clock is called after this function has
        // returned.
        setSoftProofClock([seconds] {
            UDateTime now = datedProfileDate();
            now.add_seconds(static_cast<double>(seconds));
            return now;
        });
    }
};

TEST_F(XvfbSoftProof, CalibrationAgeDecidesTheMessagesAndTheAnswer) {
    constexpr int64_t kDay = 86400;
    const QString needsProof = sessionText("RequiresSoftProof");
    const QString must = red(sessionText("MustRecalibrate"));
    // In the table below, mayAccept is false exactly where the messages include the red demand to
    // recalibrate.
    struct Case {
        const char* name;
        const char* property; // fixture on the root window; null for none
        int64_t age;          // seconds from the profile's date to the clock
        std::optional<int> warn, fault;
        QStringList messages;
        bool mayAccept;
        bool dated = true; // the result carries the profile's date
    };
    // Ages count in whole days, and a limit must be exceeded, not just reached. 40 days and an
    // hour count as 40: over 30 but not over 60, so a warning. 61 * 86400 - 1 seconds still count
    // as 60, so the fault limit holds; one second more gives 61 and the fault. A limit of 0 or a
    // missing one switches its test off, but a profile without a date demands recalibration
    // whatever the limits are.
    const std::vector<Case> cases = {
        {"ripe",
         "dated.icc",
         40 * kDay + 3600,
         30,
         60,
         {needsProof, filled("MonitorCalibrationRipe", 40, 30), sessionText("ShouldRecalibrate")},
         true},
        {"stale",
         "dated.icc",
         61 * kDay,
         30,
         60,
         {needsProof, filled("MonitorCalibrationStale", 61, 60), must},
         false},
        {"exactly at the fault limit",
         "dated.icc",
         60 * kDay,
         30,
         60,
         {needsProof, filled("MonitorCalibrationRipe", 60, 30), sessionText("ShouldRecalibrate")},
         true},
        {"a second before the 61st day",
         "dated.icc",
         61 * kDay - 1,
         30,
         60,
         {needsProof, filled("MonitorCalibrationRipe", 60, 30), sessionText("ShouldRecalibrate")},
         true},
        {"no limits", "dated.icc", 4000 * kDay, 0, 0, {needsProof}, true},
        {"limits missing",
         "dated.icc",
         4000 * kDay,
         std::nullopt,
         std::nullopt,
         {needsProof},
         true},
        {"young", "dated.icc", 10 * kDay, 30, 60, {needsProof}, true},
        {"swapped halves",
         "swapped.icc",
         61 * kDay,
         30,
         60,
         {needsProof, filled("MonitorCalibrationStale", 61, 60), must},
         false},
        {"no date (all zero)", "zero.icc", 0, 30, 60, {needsProof, must}, false, false},
        {"no date, no limits", "zero.icc", 0, 0, 0, {needsProof, must}, false, false},
        {"short header", "short.icc", 0, 30, 60, {needsProof, must}, false, false},
        {"no signature", "noacsp.icc", 0, 30, 60, {needsProof, must}, false, false},
        {"no profile", nullptr, 0, 30, 60, {needsProof, must}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        if (c.property != nullptr) {
            bytes = fixture(c.property);
            ASSERT_FALSE(bytes.isEmpty());
        }
        // The property and the clock are both set before the session is created, so it cannot
        // judge by the previous case's values.
        setRootIccProfile(c.property != nullptr ? &bytes : nullptr);
        clockAfterProfileDate(c.age);

        SoftProofSession* session =
            SoftProofSession::create(proofImage(800, 600), limits(c.warn, c.fault));
        ASSERT_NE(session, nullptr);
        runSoftProofSession(session);
        EXPECT_EQ(session->verdict().messages, c.messages);
        ASSERT_NE(session->messagePanel(), nullptr);
        EXPECT_TRUE(session->messagePanel()->isVisible());
        // When accepting is ruled out there is no answer panel at all, rather than one with a
        // disabled button.
        EXPECT_EQ(session->answerPanel() != nullptr, c.mayAccept);
        const auto* list = session->messagePanel()->findChild<QLabel*>(QStringLiteral("messages"));
        ASSERT_NE(list, nullptr);
        // This checks only that the messages are shown; their order is covered by the comparison
        // with the verdict above.
        for (const QString& message : c.messages)
            EXPECT_TRUE(list->text().contains(QStringLiteral("<b>\u2022 %1</b><br/>").arg(message)))
                << list->text().toStdString();
        if (c.mayAccept) {
            // The answers lie below the messages, 20 pixels apart.
            EXPECT_EQ(session->answerPanel()->pos().y(), session->messagePanel()->height() + 70);
        }

        // A profile without a usable date must leave this field empty instead of carrying an
        // invented one.
        EXPECT_EQ(session->result().string_value("deviceCalibrationDate").str(),
                  c.dated ? datedProfileDate().iso8601(true).str() : std::string());
        EXPECT_EQ(session->result().int_value("deviceId"), 0);
        // The session has to end here, or create() would return null for the next case.
        session->reject();
        settle();
    }
}

TEST_F(XvfbSoftProof, KeyRejectsOnceAndAllThreeWindowsGo) {
    const QByteArray bytes = fixture("dated.icc");
    setRootIccProfile(&bytes);
    // 40 days lie between the limits of 30 and 60, so accepting is allowed and the answer panel,
    // the third window, exists.
    clockAfterProfileDate(40 * 86400);
    // A QPointer turns null when its object is destroyed, so the checks at the end can ask about
    // deleted objects without touching them.
    QPointer<SoftProofSession> session =
        SoftProofSession::create(proofImage(640, 480), limits(30, 60));
    ASSERT_TRUE(session);
    int emitted = 0;
    std::optional<bool> accepted;
    session->finished.connect([&](umessage& result) {
        ++emitted;
        // Starts as true, the opposite of the expected answer, so a value that was never filled in
        // would be noticed.
        bool value = true;
        EXPECT_TRUE(result.get_bool(ustring("accepted"), 0, value));
        accepted = value;
    });
    runSoftProofSession(session);
    QPointer<QWidget> image = session->imageWidget();
    QPointer<QWidget> messages = session->messagePanel();
    QPointer<QWidget> answers = session->answerPanel();
    ASSERT_TRUE(image && messages && answers);
    EXPECT_TRUE(image->isFullScreen());

    // A key, another key and a click arrive before the windows are gone.
    QTest::keyClick(image, Qt::Key_Space);
    QTest::keyClick(image, Qt::Key_Return);
    QTest::mouseClick(image, Qt::LeftButton);
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(accepted, std::optional<bool>(false));
    // The session stops counting as running as soon as it is answered, before settle() has removed
    // its windows.
    EXPECT_EQ(SoftProofSession::running(), nullptr);
    settle();
    EXPECT_FALSE(session);
    EXPECT_FALSE(image);
    EXPECT_FALSE(messages);
    EXPECT_FALSE(answers);
}

TEST_F(XvfbSoftProof, ReceiverMayDeleteTheSession) {
    QPointer<SoftProofSession> session = SoftProofSession::create(proofImage(64, 64), nullptr);
    ASSERT_TRUE(session);
    runSoftProofSession(session);
    QPointer<QWidget> image = session->imageWidget();
    // The receiver destroys the session while accept() is still emitting, so accept() must not use
    // the session's members after the signal.
    session->finished.connect([&](umessage&) { delete session.data(); });
    session->accept();
    EXPECT_FALSE(session);
    settle();
    EXPECT_FALSE(image);
    EXPECT_EQ(SoftProofSession::running(), nullptr);
}

TEST_F(XvfbSoftProof, CloseOnTheMessagePanelKeepsTheSession) {
    QPointer<SoftProofSession> session =
        SoftProofSession::create(proofImage(640, 480), limits(0, 0));
    ASSERT_TRUE(session);
    runSoftProofSession(session);
    auto* close = session->messagePanel()->findChild<QToolButton*>(QStringLiteral("close"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // Had the close button ended the session, its deletion would be carried out here and the next
    // check would fail.
    settle();
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->messagePanel()->isVisible());
    EXPECT_TRUE(session->imageWidget()->isVisible());
    EXPECT_EQ(SoftProofSession::running(), session.data());
}

TEST_F(XvfbSoftProof, WideImageIsFittedAndCentredOnTheScreen) {
    // The pixel rows below hold for this screen size only.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1920, 1080));
    SoftProofSession* session = SoftProofSession::create(proofImage(4000, 1000), nullptr);
    ASSERT_NE(session, nullptr);
    runSoftProofSession(session);
    // Without settings there is no calibration test and no panel.
    EXPECT_EQ(session->messagePanel(), nullptr);
    EXPECT_EQ(session->answerPanel(), nullptr);
    QWidget* widget = session->imageWidget();
    ASSERT_NE(widget, nullptr);
    // The full-screen size may reach the widget only with later window events, so these are
    // handled before measuring.
    settle();
    EXPECT_EQ(widget->size(), QSize(1920, 1080));
    const QImage shot = widget->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    const QColor grey(170, 170, 170);
    const QColor ink(200, 30, 40);
    // The scale is 1920 / 4000 = 0.48, so the image becomes 1920 x 480 and starts at row (1080 -
    // 480) / 2 = 300. Its last row is 779, with grey directly above and below. The columns are the
    // two edges and the middle.
    for (int x : {0, 960, 1919}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(shot.pixelColor(x, 299), grey);
        EXPECT_EQ(shot.pixelColor(x, 300), ink);
        EXPECT_EQ(shot.pixelColor(x, 779), ink);
        EXPECT_EQ(shot.pixelColor(x, 780), grey);
    }
}

TEST(SoftProofImage, FitNeverEnlarges) {
    struct Case {
        QSize image, window;
        QRect drawn;
    };
    // The smaller of the two scales wins. For 1000 x 4000 it is 1080 / 4000 = 0.27, giving 270 x
    // 1080 at x = (1920 - 270) / 2 = 825. The 800 x 600 image would fit enlarged but keeps its
    // size, at (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240. An empty image gives an empty
    // rectangle.
    const Case cases[] = {
        {{4000, 1000}, {1920, 1080}, {0, 300, 1920, 480}},
        {{1000, 4000}, {1920, 1080}, {825, 0, 270, 1080}},
        {{800, 600}, {1920, 1080}, {560, 240, 800, 600}},
        {{1920, 1080}, {1920, 1080}, {0, 0, 1920, 1080}},
        {{0, 0}, {1920, 1080}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoftProofingWidget::imageRect(c.image, c.window), c.drawn);
}

TEST_F(XvfbSoftProof, OneSessionAtOnce) {
    SoftProofSession* first = SoftProofSession::create(proofImage(64, 64), nullptr);
    ASSERT_NE(first, nullptr);
    runSoftProofSession(first);
    // The refused call must leave the first session running.
    EXPECT_EQ(SoftProofSession::create(proofImage(64, 64), nullptr), nullptr);
    EXPECT_EQ(SoftProofSession::running(), first);
    // A null image starts nothing either.
    first->accept();
    // The first session has already been answered, so null here comes from the null image and not
    // from a session in the way.
    EXPECT_EQ(SoftProofSession::create(QImage(), nullptr), nullptr);
    settle();
    SoftProofSession* second = SoftProofSession::create(proofImage(64, 64), nullptr);
    ASSERT_NE(second, nullptr);
    second->reject();
}

// The document window's soft proof, as the inspector will run it: the
// session's answer reaches the document controller.
class ProofingView : public apptest::ScriptedDocumentView {
  public:
    // The view keeps a reference to the test's pointer, not a copy, so it sees the document
    // assigned after the factory was set, and null once the test clears it.
    explicit ProofingView(TSDocument*& document) : mDocument(document) {}
    bool runSoftProof(const std::shared_ptr<umessage>& information) override {
        ScriptedDocumentView::runSoftProof(information);
        SoftProofSession* session = SoftProofSession::create(proofImage(1200, 900), information);
        if (session == nullptr)
            return false;
        // Connected before the session runs, so that no answer can be missed.
        session->finished.connect([this](umessage& result) {
            if (mDocument != nullptr)
                mDocument->onSoftProofFinished(result);
        });
        runSoftProofSession(session);
        return true;
    }

  private:
    TSDocument*& mDocument;
};

TEST_F(XvfbSoftProof, AcceptedProofMakesTheDocumentReady) {
    const QByteArray bytes = fixture("dated.icc");
    setRootIccProfile(&bytes);
    clockAfterProfileDate(40 * 86400);

    TSDocument* current = nullptr;
    auto previous = setDocumentViewFactory(
        [&](TSDocument&) -> TSDocumentInterface* { return new ProofingView(current); });
    {
        auto document = std::make_unique<TSDocument>(nullptr);
        current = document.get();
        // The limits sit in "info", inside a problem, inside the report's list "problems". That
        // list must be empty once the proof is accepted.
        umessage info;
        info.append<int>(ustring("warn"), umessage_details::type_int, 30);
        info.append<int>(ustring("fault"), umessage_details::type_int, 60);
        umessage problem{ustring("NeedsSoftProof")};
        problem.add_message_copy(ustring("info"), info);
        umessage report;
        report.append_message_copy(ustring("problems"), problem);
        document->checkReport = report;
        document->setState(kStateNeedsSoftProof);

        ASSERT_TRUE(document->startSoftProof());
        // The session was created inside the view, so the test reaches it through running().
        SoftProofSession* session = SoftProofSession::running();
        ASSERT_NE(session, nullptr);
        ASSERT_NE(session->answerPanel(), nullptr);
        auto* accept = session->answerPanel()->findChild<QToolButton*>(QStringLiteral("accept"));
        ASSERT_NE(accept, nullptr);
        EXPECT_EQ(accept->text(), sessionText("Accept"));
        EXPECT_FALSE(accept->icon().isNull()); // accept.png among the resources
        QTest::mouseClick(accept, Qt::LeftButton);
        settle();

        EXPECT_EQ(document->state(), kStateReady);
        // Starts at 1, so a count that was never written cannot pass for the expected 0.
        uint64_t problems = 1;
        document->checkReport.value_count(ustring("problems"), problems);
        EXPECT_EQ(problems, 0u);
        const umessage stored = document->checkReport.get_message(ustring("softproof"));
        bool accepted = false;
        EXPECT_TRUE(stored.get_bool(ustring("accepted"), 0, accepted));
        EXPECT_TRUE(accepted);
        EXPECT_EQ(stored.string_value("deviceCalibrationDate").str(),
                  datedProfileDate().iso8601(true).str());
        // Cleared before the document is destroyed at the end of the block, so a late answer finds
        // null and not a dangling pointer.
        current = nullptr;
    }
    setDocumentViewFactory(std::move(previous));
}

TEST_F(XvfbSoftProof, ThePropertyBecomesTheProfileFile) {
    const QByteArray bytes = fixture("dated.icc");
    setRootIccProfile(&bytes);
    EXPECT_EQ(rootWindowIccProfile(), bytes);
    const UFileSpecCore file = monitorProfileFile();
    QFile written(QString::fromStdString(file.native_path()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);
    EXPECT_EQ(monitorCalibrationDate(0).seconds_between(datedProfileDate()), 0);
    // The preference's file comes first; one that cannot be read gives
    // neither a profile nor a date, though the display has one.
    {
        softprooftest::MonitorProfilePreference preference(fixturePath("feb30.icc"));
        EXPECT_EQ(QString::fromStdString(monitorProfileFile().path().str()),
                  fixturePath("feb30.icc"));
        // The month tells the two profiles apart: feb30.icc reads as 28 February, while the one on
        // the display is dated 1 March.
        EXPECT_EQ(monitorCalibrationDate(0).month(), 2);
    }
    softprooftest::MonitorProfilePreference preference(fixturePath("missing.icc"));
    EXPECT_TRUE(monitorProfileFile().path().empty());
    EXPECT_TRUE(monitorCalibrationDate(0).is_null());
}

TEST(SoftProofFailure, ToldInWords) {
    std::vector<QString> shown;
    // The answerer stands in for the user and returns Ok, so the test does not wait for a click.
    MessageBoxAnswerer previous = setMessageBoxAnswerer([&](QMessageBox& box) {
        shown.push_back(box.text());
        return static_cast<int>(QMessageBox::Ok);
    });
    for (SoftProofFailure failure : {SoftProofFailure::NotPdf, SoftProofFailure::RenderFailed})
        tellSoftProofFailure(nullptr, failure);
    // The answerer holds a reference to the local list, so it is replaced before that list goes
    // out of scope.
    setMessageBoxAnswerer(std::move(previous));
    ASSERT_EQ(shown.size(), 2u);
    // Sentences from the table, not its keys.
    EXPECT_NE(shown[0], shown[1]);
    for (const QString& text : shown)
        EXPECT_TRUE(text.contains(QLatin1Char(' ')) && text.endsWith(QLatin1Char('.')))
            << text.toStdString();
}

} // namespace softproofsessiontest

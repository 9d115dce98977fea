// The about box: its texts with and without a database, the creator's name
// cut to the box, the layout of the text, the hidden key chords and the QA
// mark; the hidden box's credits scene under X.
#include "desktop/AboutBox.h"
#include "app/TSApplication.h"
#include "desktop/Translator.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "tsdb/tsdb_fixture.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/StringTable.h"
#include "utils/system/BuildInfo.h"
#include "utils/time/UDateTime.h"
#include "widgets/WebRendering.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQmlError>
#include <QQuickItem>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The hooks of the box for one test: the facts it is given (or the default
// source), the folders it opens, QA mode off; all restored afterwards.
class AboutHooks {
  public:
    explicit AboutHooks(const AboutDatabaseFacts* facts = nullptr)
        : mQaMode(isQAMode()),
          mSource(TSAboutBox::setFactsSource(
              facts ? TSAboutBox::FactsSource([f = *facts] { return f; }) : nullptr)),
          mOpener(TSAboutBox::setFolderOpener([this](const QUrl& url) { opened.push_back(url); })) {
        setQAMode(false);
    }
    ~AboutHooks() {
        TSAboutBox::setFactsSource(std::move(mSource));
        TSAboutBox::setFolderOpener(std::move(mOpener));
        setQAMode(mQaMode);
    }
    std::vector<QUrl> opened;

  private:
    bool mQaMode;
    TSAboutBox::FactsSource mSource;
    TSAboutBox::FolderOpener mOpener;
};

QString plainText(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The label text as the user reads it, lines joined by '|'.
std::string shown(const TSAboutBox& box) {
    return plainText(box.textLabel()->text())
        .replace(QChar(0x2028), '|')
        .replace(QChar(0x2029), '|')
        .replace('\n', '|')
        .toStdString();
}

std::string version() {
    return std::to_string(tsu::buildVersionNumbers().major) + "." +
           std::to_string(tsu::buildVersionNumbers().minor) + "." +
           std::to_string(tsu::buildVersionNumbers().revision) + "(" +
           std::to_string(tsu::buildVersionNumbers().build) + ")";
}

// The text sits 5 pixels from the right edge of the picture, 90 pixels
// down, or 85 with the last update on a line of its own, which it gets
// exactly when it would start left of 360.
void expectTextPlaced(const TSAboutBox& box) {
    const QLabel* text = box.textLabel();
    EXPECT_EQ(text->parentWidget(), box.pictureLabel());
    EXPECT_EQ(text->x() + text->width(), box.width() - 5);
    const bool wrapped = text->text().contains("Last database update:<br/>");
    EXPECT_EQ(text->y(), wrapped ? 85 : 90) << text->text().toStdString();
    if (!wrapped) {
        EXPECT_GE(text->x(), 360);
    }
}

TEST(AboutBox, WithoutADatabaseShowsBlanksAndNotYetSynchronised) {
    ASSERT_EQ(theApplication, nullptr); // the default source finds no controller
    AboutHooks hooks;
    auto* box = new TSAboutBox;
    QPointer<TSAboutBox> alive(box);
    // The picture is the product picture of the resources.
    ASSERT_FALSE(box->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(box->pictureLabel()->pixmap(Qt::ReturnByValue).size(), QSize(640, 400));
    EXPECT_EQ(box->size(), QSize(640, 400));
    EXPECT_EQ(box->minimumSize(), box->maximumSize()); // fixed
    EXPECT_EQ(box->textLabel()->text().toStdString(),
              "<font color='#000000' size='2'>Version: " + version() +
                  " <br/>Database creator:  <br/>Last database update: Not yet "
                  "synchronised<br/>release</font>");
    expectTextPlaced(*box);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(box->windowFlags() & Qt::CustomizeWindowHint);
    // A window with a title and a close button, and nothing to maximise it.
    EXPECT_TRUE(box->isWindow());
    EXPECT_TRUE(box->windowFlags() & Qt::WindowTitleHint);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
    // The QA mark waits outside the picture.
    EXPECT_EQ(box->qaMark()->pos(), QPoint(box->width() + 120, 15));
    EXPECT_TRUE(box->findChildren<QPropertyAnimation*>().isEmpty());

    QMetaObject::invokeMethod(box, "closeWindow");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(AboutBox, SampleDatabaseGivesTheCreatorAndTheLastUpdate) {
    tsdbtest::ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const char* previous = std::getenv("TS_APPDATA_DIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TS_APPDATA_DIR", scratch.file("appdata").c_str(), 1);
    TSDBSpec spec;
    spec.path = UFileSpecCore(
        tsdbtest::encodedReferenceDatabase(
            scratch.file("sample.db"),
            "UPDATE user SET part1 = 'Ann', part2 = 'Lee', syncTime = '2024-03-05T10:20:30Z';")
            .c_str());
    AboutDatabaseFacts facts;
    {
        std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec, tsdbtest::quickAccessOptions());
        ASSERT_TRUE(access);
        facts = readAboutDatabaseFacts(access->getReader());
    }
    if (previous)
        ::setenv("TS_APPDATA_DIR", saved.c_str(), 1);
    else
        ::unsetenv("TS_APPDATA_DIR");
    EXPECT_EQ(facts.part1.toStdString(), "Ann");
    EXPECT_EQ(facts.part2.toStdString(), "Lee");
    EXPECT_EQ(facts.syncTime.toStdString(), "2024-03-05T10:20:30Z");
    EXPECT_TRUE(readAboutDatabaseFacts(nullptr).part1.isEmpty());

    UDateTime when;
    ASSERT_TRUE(when.parse_iso8601("2024-03-05T10:20:30Z"));
    when.set_mode(UDateTime::kLocal);
    const std::string date = when.relative_day_text(14).str();
    ASSERT_NE(date.find("2024"), std::string::npos) << date;

    AboutHooks hooks(&facts);
    TSAboutBox box;
    const std::string text = shown(box);
    EXPECT_NE(text.find("|Database creator: Ann Lee|"), std::string::npos) << text;
    // On one line, or on a line of its own when the box is too narrow.
    EXPECT_TRUE(text.find("|Last database update: " + date + "|") != std::string::npos ||
                text.find("|Last database update:|" + date + "|") != std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("|release"), text.size() - 8) << text;
    expectTextPlaced(box);
}

TEST(AboutBox, LastUpdateText) {
    EXPECT_EQ(aboutLastUpdateText("").toStdString(), "Not yet synchronised");
    // A stored time that cannot be read is taken as none.
    EXPECT_EQ(aboutLastUpdateText("yesterday").toStdString(), "Not yet synchronised");
    UDateTime now;
    now.set_now();
    const QString today = aboutLastUpdateText(QString::fromStdString(now.iso8601(true).str()));
    EXPECT_EQ(today.toStdString(), now.relative_day_text(14).str());
}

// The name parts come from the database: markup in them is shown, not
// obeyed, and cannot break the label's own markup.
TEST(AboutBox, NamePartsAreShownAsText) {
    const AboutDatabaseFacts facts{"<b>Ann</b> & Co", "</font><i>Lee", ""};
    AboutHooks hooks(&facts);
    TSAboutBox box;
    const std::string text = shown(box);
    EXPECT_NE(text.find("Database creator: <b>Ann</b> & Co </font><i>Lee|"), std::string::npos)
        << box.textLabel()->text().toStdString();
    EXPECT_NE(text.find("|release"), std::string::npos) << text;
}

// The width of a text in the label as the box measures a name.
int labelWidth(const QString& text) {
    QLabel label;
    QFont font = label.font();
    font.setPointSize(9);
    label.setFont(font);
    label.setText(text.toHtmlEscaped());
    label.adjustSize();
    return label.width();
}

TEST(AboutBox, LongCreatorIsCutToTheBox) {
    const QString first = QString("Wolfgang-Maximilian Bartholom") + QChar(0xe4) + "us";
    const QString second = QString("von Hohenzollern-") + QString::fromUtf8("\xf0\x9f\x98\x80") +
                           "-Sigmaringen & <Partner>";
    const AboutDatabaseFacts facts{first, second, ""};
    AboutHooks hooks(&facts);
    TSAboutBox box;
    const std::string text = shown(box);
    const QString name = first + " " + second;
    const std::string marker = "|Database creator: ";
    const std::size_t from = text.find(marker);
    const std::size_t to = text.find("...|Last database update:");
    ASSERT_NE(from, std::string::npos) << text;
    ASSERT_NE(to, std::string::npos) << text;
    const QString cut =
        QString::fromStdString(text.substr(from + marker.size(), to - from - marker.size()));
    ASSERT_TRUE(name.startsWith(cut)) << cut.toStdString();
    ASSERT_LT(cut.size(), name.size());
    // Three characters less than the longest start narrower than 160.
    const QString longest = name.left(cut.size() + 3);
    EXPECT_LT(labelWidth(longest), 160);
    EXPECT_GE(labelWidth(name.left(cut.size() + 4)), 160);
    EXPECT_NE(text.find("Not yet synchronised|release"), std::string::npos) << text;
    expectTextPlaced(box);
}

TEST(AboutBox, CutNameToWidthKeepsWholeCharacters) {
    const auto perUnit = [](int pixels) {
        return [pixels](const QString& s) { return pixels * s.size(); };
    };
    const QString combined = QString("e") + QChar(0x301);        // é as two code units
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // a surrogate pair
    struct Case {
        const char* name;
        QString text;
        int pixels;
        QString expected;
    };
    const Case cases[] = {
        {"fits at once", "abc", 10, "abc"},
        {"just fits", QString(15, 'a'), 10, QString(15, 'a')},
        {"exactly the limit is too wide", QString(16, 'a'), 10, QString(12, 'a')},
        {"longer", "abcdefghijklmnopqrst", 10, "abcdefghijkl"},
        {"nothing left", "abcde", 50, ""},
        {"two left", "abcdefg", 30, "ab"},
        {"empty", "", 10, ""},
        {"combining marks", combined.repeated(20), 10, combined.repeated(4)},
        {"surrogate pairs", emoji.repeated(20), 10, emoji.repeated(4)},
        {"mixed", "ab" + emoji + combined + "cdefghijkl", 20, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutNameToWidth(c.text, 160, perUnit(c.pixels)).toStdString(),
                  c.expected.toStdString());
    }
    // A name of any length is measured a few times only.
    int asked = 0;
    const QString huge(100000, 'x');
    const QString cut = cutNameToWidth(huge, 160, [&](const QString& s) {
        ++asked;
        return s.size();
    });
    EXPECT_EQ(cut.size(), 156);
    EXPECT_LE(asked, 40);
}

TEST(AboutBox, PlaceholdersAreFilledOnce) {
    EXPECT_EQ(fillPlaceholders("%0 %1", {"%1", "b"}).toStdString(), "%1 b");
    EXPECT_EQ(fillPlaceholders("%3...%4%", {"a", "b", "c", "d", "e"}).toStdString(), "d...e%");
    EXPECT_EQ(fillPlaceholders("100%x %9", {"a"}).toStdString(), "100%x %9");
}

void sendKey(QWidget& widget, const std::string& step) {
    const bool press = step[0] == '+';
    const bool repeat = step.back() == '*';
    const int key = Qt::Key_A + (step[1] - 'A');
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier,
                    QString(QChar(step[1]).toLower()), repeat);
    QCoreApplication::sendEvent(&widget, &event);
}

// Q and A held toggle QA mode, T, M and P held open the temporary folder;
// "+X" presses a key, "-X" releases it, "*" marks an automatic repeat.
TEST(AboutBox, KeyChords) {
    struct Case {
        const char* keys;
        int toggles;
        int opens;
    };
    const Case cases[] = {
        {"+Q +A", 1, 0},
        {"+A +Q", 1, 0},
        {"+Q +A -A +A", 2, 0},
        {"+Q +A -A -Q", 1, 0},
        {"+Q +X +A", 0, 0},
        {"+Q +A +X -X", 2, 0}, // back to Q and A alone
        {"+T +M +P", 0, 1},
        {"+P +M +T", 0, 1},
        {"+X +T +M +P", 0, 0},
        {"+T +M +P -T -M -P +T +M +P", 0, 2},
        {"+T +M +P +X", 0, 1},
        {"+T +M +P +A", 0, 1},
        {"+X -X +T +M +P", 0, 1},
        {"+X -X +X* +T +M +P", 0, 1},
        {"+X -X* +T +M +P", 0, 0},
        {"+Q +A* +A", 1, 0},
        // The release of a key pressed before the box opened changes nothing.
        {"-X +T +M +P", 0, 1},
        {"+T -X +M +P", 0, 1},
        {"+T -X -T +Q +A", 1, 0},
        {"-X -Y +X +T +M +P", 0, 0},
        {"+T +M -X -X -X +P", 0, 1},
    };
    UFileSpecCore temporary;
    ASSERT_TRUE(temporary.set_special_folder(UFileSpecCore::kTemporaryFolder));
    const QString folder = QString::fromStdString(temporary.path().str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        AboutHooks hooks;
        TSAboutBox box;
        std::istringstream steps(c.keys);
        for (std::string step; steps >> step;)
            sendKey(box, step);
        // Each toggle slides the mark once.
        EXPECT_EQ(box.findChildren<QPropertyAnimation*>().size(), c.toggles);
        EXPECT_EQ(isQAMode(), c.toggles % 2 == 1);
        ASSERT_EQ(int(hooks.opened.size()), c.opens);
        for (const QUrl& url : hooks.opened) {
            EXPECT_TRUE(url.isLocalFile());
            EXPECT_EQ(url.toLocalFile().toStdString(), folder.toStdString());
        }
    }
}

TEST(AboutBox, FolderUrlsKeepEveryCharacterOfThePath) {
    for (const char* path :
         {"/tmp/ts123", "/tmp/job #4", "/tmp/100% proof", "/tmp/a?b", "/tmp/Ü"}) {
        SCOPED_TRACE(path);
        const QUrl url = localFolderUrl(QString::fromUtf8(path));
        EXPECT_TRUE(url.isValid());
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile().toStdString(), path);
    }
}

TEST(AboutBox, QaMarkSlidesInWhenQaModeIsOn) {
    AboutHooks hooks;
    setQAMode(true);
    TSAboutBox box;
    const QList<QPropertyAnimation*> animations = box.findChildren<QPropertyAnimation*>();
    ASSERT_EQ(animations.size(), 1);
    QPropertyAnimation* slide = animations.front();
    EXPECT_EQ(slide->targetObject(), box.qaMark());
    EXPECT_EQ(slide->propertyName(), "pos");
    EXPECT_EQ(slide->duration(), 1000);
    EXPECT_EQ(slide->easingCurve().type(), QEasingCurve::InCubic);
    EXPECT_EQ(slide->state(), QAbstractAnimation::Running);
    const QPoint inside(box.width() - box.qaMark()->width() - 5, 15);
    EXPECT_EQ(slide->startValue().toPoint(), QPoint(box.width() + 120, 15));
    EXPECT_EQ(slide->endValue().toPoint(), inside);
    slide->setCurrentTime(1000);
    EXPECT_EQ(box.qaMark()->pos(), inside);

    // Q and A slide it out again.
    for (const char* step : {"+Q", "+A"})
        sendKey(box, step);
    EXPECT_FALSE(isQAMode());
    QPropertyAnimation* out = nullptr;
    for (QPropertyAnimation* a : box.findChildren<QPropertyAnimation*>())
        if (a != slide)
            out = a;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->easingCurve().type(), QEasingCurve::OutCubic);
    EXPECT_EQ(out->startValue().toPoint(), inside);
    EXPECT_EQ(out->endValue().toPoint(), QPoint(box.width() + 120, 15));
}

// The hidden box's credits scene loads under X, and its texts go through
// the translator to the "UnitNames" table.
TEST(XvfbAboutBox, SecretSceneIsReady) {
    // The scene graph the program draws with on this display, chosen as it
    // chooses it before any of its windows opens: on a software rasteriser
    // (the virtual display's) Qt Quick's own renderer. (Drawn through the
    // rasteriser's OpenGL instead, the scene leaves the rasteriser state
    // that it drops unfreed when the display closes.)
    webrendering::chooseForDisplay();
    std::vector<std::string> asked;
    TSTranslator translator(nullptr, [&](const char* table, const char* key) {
        asked.push_back(std::string(table) + "|" + key);
        return QString();
    });
    QCoreApplication::installTranslator(&translator);
    {
        TSSecretAboutBox box;
        EXPECT_EQ(box.status(), QQuickView::Ready);
        for (const QQmlError& error : box.errors())
            ADD_FAILURE() << error.toString().toStdString();
        ASSERT_NE(box.rootObject(), nullptr);
        EXPECT_GT(box.rootObject()->width(), 0);
        EXPECT_GT(box.rootObject()->height(), 0);
        // The credits roll in a window that ends above the closing hint.
        const auto* credits = box.rootObject()->findChild<QQuickItem*>("creditsWindow");
        const auto* hint = box.rootObject()->findChild<QQuickItem*>("closeHint");
        ASSERT_TRUE(credits && hint);
        EXPECT_GT(credits->height(), 100);
        EXPECT_LE(credits->y() + credits->height(), hint->y());
        box.show();
        QCoreApplication::processEvents();
        QMetaObject::invokeMethod(&box, "closeWindow");
        EXPECT_FALSE(box.isVisible());
    }
    QCoreApplication::removeTranslator(&translator);
    ASSERT_FALSE(asked.empty());
    for (const std::string& lookup : asked)
        EXPECT_EQ(lookup.rfind("UnitNames|", 0), 0u) << lookup;
}

} // namespace

namespace {

string_table readTable(const std::string& name) {
    const std::string path = std::string(TS_SOURCE_DIR) + "/resources/English.lproj/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    string_table table;
    read_string_table(in, table);
    return table;
}

// The shipped tables hold every text the boxes look up: the about box's
// lines, "Not yet synchronised" and every text of the credits scene.
TEST(AboutBox, ShippedTablesHoldTheBoxTexts) {
    const string_table mainUi = readTable("main_ui.strings");
    for (const char* key : {"Version: %0(%1) %2<br/>Database creator: %3 %4",
                            "Version: %0(%1) %2<br/>Database creator: %3 %4<br/>Last database "
                            "update: %5",
                            "Version: %0(%1) %2<br/>Database creator: %3...<br/>Last database "
                            "update: %4",
                            "%0 %1"})
        EXPECT_NE(string_table_find(mainUi, ustring(key)), mainUi.end()) << key;
    const string_table wizard = readTable("Wizard.strings");
    EXPECT_NE(string_table_find(wizard, ustring("Not yet synchronised")), wizard.end());

    const string_table unitNames = readTable("UnitNames.strings");
    std::ifstream scene(std::string(TS_SOURCE_DIR) + "/resources/English.lproj/secret.qml");
    ASSERT_TRUE(scene);
    const std::string qml((std::istreambuf_iterator<char>(scene)),
                          std::istreambuf_iterator<char>());
    const std::regex qsTr(R"re(qsTr\("((?:[^"\\]|\\.)*)"\))re");
    int texts = 0;
    for (auto it = std::sregex_iterator(qml.begin(), qml.end(), qsTr); it != std::sregex_iterator();
         ++it, ++texts)
        EXPECT_NE(string_table_find(unitNames, ustring((*it)[1].str().c_str())), unitNames.end())
            << (*it)[1].str();
    EXPECT_GT(texts, 5);
}

} // namespace

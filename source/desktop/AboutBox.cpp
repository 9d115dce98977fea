/*
 * Builds two windows that present the program: a fixed-size picture box with labels laid over it,
 * and a view that loads a QML scene. The TSAboutBox constructor takes the database facts once,
 * from the hook or from the application, and buildText measures the label to choose its wording
 * and place. The QA mark is added afterwards, because its position depends on the final width.
 * From then on the key events keep mChord up to date and afterChordChange compares it with the two
 * chords. The hooks are shared by all boxes, so a facts source must be set before a box is built.
 */
#include "desktop/AboutBox.h"

#include "app/TSApplication.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/file/ResourceFolders.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/log/Logger.h"
#include "utils/string/StringTableQt.h"
#include "utils/string/UstringQt.h"
#include "utils/system/BuildInfo.h"
#include "utils/time/UDateTime.h"

#include <QDesktopServices>
#include <QEasingCurve>
#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QQmlContext>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

QString mainUi(const char* key) {
    return localised_qstring(ustring(key), ustring("main_ui"));
}

// Built on the first call, so a hook can be set even while other statics are still being
// initialised. It starts empty, which the constructor takes as the default source.
TSAboutBox::FactsSource& factsSource() {
    static TSAboutBox::FactsSource source;
    return source;
}

TSAboutBox::FolderOpener& folderOpener() {
    static TSAboutBox::FolderOpener opener;
    return opener;
}

// A missing or failing database must not keep the box from opening, so failures end in empty
// facts. readAboutDatabaseFacts catches what reading throws; the handlers here are for opening the
// reader.
AboutDatabaseFacts applicationFacts() {
    if (theApplication == nullptr)
        return {};
    try {
        return readAboutDatabaseFacts(theApplication->openDatabaseReader());
    } catch (const std::exception& e) {
        TS_LOG_WARN("TSAboutBox::TSAboutBox") << "database: " << e.what();
    } catch (...) {
        TS_LOG_WARN("TSAboutBox::TSAboutBox") << "database: unknown exception";
    }
    return {};
}

// The ends of the whole characters (grapheme clusters) of the text, in order.
std::vector<int> characterEnds(const QString& text) {
    std::vector<int> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary answers -1 once the end is passed, which stops the loop. For an "e" with a
    // combining accent followed by "b" the ends are 2 and 3, so a cut at either keeps the accent
    // with its letter.
    for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.push_back(at);
    return ends;
}

constexpr int kMarkTop = 15;
constexpr int kTextTop = 90;
constexpr int kWrappedTextTop = 85;
constexpr int kRightMargin = 5;
constexpr int kLongTextFrom = 360;
constexpr int kNameWidthLimit = 160;

} // namespace

AboutDatabaseFacts readAboutDatabaseFacts(const std::shared_ptr<TSDBReader>& reader) {
    AboutDatabaseFacts facts;
    if (!reader)
        return facts;
    try {
        const DBUser user = reader->getUser();
        facts.part1 = toQString(user.part1);
        facts.part2 = toQString(user.part2);
        facts.syncTime = toQString(user.syncTime);
    } catch (const std::exception& e) {
        TS_LOG_WARN("readAboutDatabaseFacts") << e.what();
        // A fresh value rather than facts, so that a failure halfway never shows a name without
        // its time.
        return {};
    } catch (...) {
        TS_LOG_WARN("readAboutDatabaseFacts") << "unknown exception";
        return {};
    }
    return facts;
}

QString aboutLastUpdateText(const QString& syncTime) {
    if (!syncTime.isEmpty()) {
        UDateTime when(UDateTime::kLocal);
        // An empty, unreadable or null time, and an empty day text, all fall through to the
        // fallback below.
        if (when.parse_iso8601(toUstring(syncTime)) && !when.is_null()) {
            when.set_mode(UDateTime::kLocal);
            const QString text = toQString(when.relative_day_text(
                UDateTime::kLongDate | UDateTime::kWithTime | UDateTime::kRelativeWords));
            if (!text.isEmpty())
                return text;
        }
    }
    return localised_qstring(ustring("Not yet synchronised"), ustring("Wizard"));
}

QString fillPlaceholders(const QString& pattern, const QStringList& values) {
    QString out;
    out.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // A placeholder is one digit long: "%12" is value 1 followed by a "2". A "%" at the end,
        // before a non-digit or with a number beyond the values is copied as it stands.
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 0 && n < values.size()) {
                out += values.at(n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString cutNameToWidth(const QString& name, int limit,
                       const std::function<int(const QString&)>& width) {
    if (width(name) < limit)
        return name;
    const std::vector<int> ends = characterEnds(name);
    // The longest start of k whole characters narrower than the limit: the
    // whole name is not, the empty one is taken to be.
    std::size_t fits = 0;
    // fits always counts a start that is narrow enough and tooWide one that is not, and the loop
    // closes the gap to one. With characters 20 wide, a limit of 160 and 12 characters, the
    // middles 6, 9, 7 and 8 give fits = 7, as 8 characters are exactly 160 and not below it.
    std::size_t tooWide = ends.size();
    while (tooWide - fits > 1) {
        const std::size_t middle = fits + (tooWide - fits) / 2;
        if (width(name.left(ends[middle - 1])) < limit)
            fits = middle;
        else
            tooWide = middle;
    }
    // The three characters given up make room for the "..." that buildText puts after the name.
    // Seven that fit leave four; three or fewer leave an empty name.
    const std::size_t kept = fits > 3 ? fits - 3 : 0;
    return kept == 0 ? QString() : name.left(ends[kept - 1]);
}

QUrl localFolderUrl(const QString& path) {
    return QUrl::fromLocalFile(path);
}

TSAboutBox::FactsSource TSAboutBox::setFactsSource(FactsSource source) {
    // The old hook is handed back so that a caller can put it in place again when done.
    FactsSource previous = std::move(factsSource());
    factsSource() = std::move(source);
    return previous;
}

TSAboutBox::FolderOpener TSAboutBox::setFolderOpener(FolderOpener opener) {
    FolderOpener previous = std::move(folderOpener());
    folderOpener() = std::move(opener);
    return previous;
}

TSAboutBox::TSAboutBox() : QWidget(nullptr) {
    setWindowFlags(windowFlags() & ~Qt::WindowFullscreenButtonHint);
    // Closing deletes the box, so it must be created with new, and pointers to it are invalid
    // after closeWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // Without margins the picture starts at the box's own corner. The labels are children of the
    // picture but are placed by the box's width, so the two coordinate systems have to agree.
    layout->setContentsMargins(0, 0, 0, 0);

    mPicture = new QLabel(this);
    const UFileSpecCore picture = find_localised_resource(ustring("about.png"));
    if (!picture.path().empty())
        mPicture->setPixmap(QPixmap(toQString(picture.path())));

    const AboutDatabaseFacts facts = factsSource() ? factsSource()() : applicationFacts();
    buildText(facts);

    // Must follow buildText, which fixes the width used here. The mark waits beyond the right
    // edge, where the picture clips it, until animatePicture moves it in.
    mMark = new QLabel(mPicture);
    mMark->setText(QStringLiteral("<font color='#000000'>QA Mode</font>"));
    mMark->setStyleSheet(QStringLiteral("QLabel { color: #000000 !important; }"));
    mMark->adjustSize();
    mMark->move(width() + 120, kMarkTop);

    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::CustomizeWindowHint);
    if (isQAMode())
        animatePicture();
}

void TSAboutBox::buildText(const AboutDatabaseFacts& facts) {
    const tsu::VersionNumbers numbers = tsu::buildVersionNumbers();
    const QString version =
        QStringLiteral("%1.%2.%3").arg(numbers.major).arg(numbers.minor).arg(numbers.revision);
    const QString build = QString::number(numbers.build);
    const QString lastUpdate = aboutLastUpdateText(facts.syncTime);
    // The name parts come from the database: they are shown as text, never
    // read as markup.
    const QString part1 = facts.part1.toHtmlEscaped();
    const QString part2 = facts.part2.toHtmlEscaped();

    mText = new QLabel(mPicture);
    QFont font = mText->font();
    font.setPointSize(9);
    mText->setFont(font);
    const QString firstText =
        fillPlaceholders(mainUi("Version: %0(%1) %2<br/>Database creator: %3 %4"),
                         {version, build, QString(), part1, part2});
    // This shorter text is provisional: it is laid out just to learn how wide the version and the
    // full name are, and is replaced below.
    mText->setText(QStringLiteral("<font color='#0d0d0d' size='2'>%1</font>").arg(firstText));
    mText->adjustSize();
    layout()->addWidget(mPicture);
    adjustSize();
    // The label is not in the layout, so the picture decides the size. The width must be settled
    // before the label is aligned to the right edge.
    setFixedSize(size());
    mText->move(width() - mText->width() - kRightMargin, kTextTop);

    QString text;
    // The label's left edge tells whether the full name fits. In a box 600 wide, a label of 200
    // starts at 395 and keeps the name; one of 240 starts at 355 and has it cut.
    if (mText->x() >= kLongTextFrom) {
        text = fillPlaceholders(
            mainUi("Version: %0(%1) %2<br/>Database creator: %3 %4<br/>Last database update: %5"),
            {version, build, QString(), part1, part2, lastUpdate});
    } else {
        // The creator's name is cut, at whole characters, to what the label
        // shows narrower than the limit.
        const QString name = fillPlaceholders(mainUi("%0 %1"), {facts.part1, facts.part2});
        mText->clear();
        // The label itself does the measuring, so its font counts. Each trial overwrites its text,
        // which is harmless because the final text is set afterwards.
        const QString shortName = cutNameToWidth(name, kNameWidthLimit, [this](const QString& s) {
            mText->setText(s.toHtmlEscaped());
            mText->adjustSize();
            return mText->width();
        });
        // Escaping comes after the cut: cutting escaped text could split an entity such as "&amp;"
        // in the middle. The numbering differs from the long pattern, since the name is now one
        // value and the update time becomes %4.
        text = fillPlaceholders(
            mainUi("Version: %0(%1) %2<br/>Database creator: %3...<br/>Last database update: %4"),
            {version, build, QString(), shortName.toHtmlEscaped(), lastUpdate});
    }
    text += QStringLiteral("<br/>release");

    mText->setText(QStringLiteral("<font color='#000000' size='2'>%1</font>").arg(text));
    mText->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(236,227,216,1); color: "
                                        "#000000 !important; font-size: 9pt; }"));
    mText->setAutoFillBackground(true);
    // The style sheet sets a font size too, so the label is measured again before it is placed.
    mText->adjustSize();
    adjustSize();
    setFixedSize(size());
    placeText(kTextTop);
    // The update line may have widened the label past the limit again. Breaking that line makes
    // the label narrower but one line taller, hence the higher top position.
    if (mText->x() < kLongTextFrom) {
        mText->setText(mText->text().replace(QStringLiteral("Last database update:"),
                                             QStringLiteral("Last database update:<br/>")));
        mText->adjustSize();
        placeText(kWrappedTextTop);
    }
}

// Keeps the label's right edge at a fixed distance from the box's edge. Call it after adjustSize,
// because it uses the label's current width.
void TSAboutBox::placeText(int y) {
    mText->move(width() - mText->width() - kRightMargin, y);
}

void TSAboutBox::closeWindow() {
    close();
}

// The direction follows the QA mode at the time of the call, so the mode must be switched first.
// The constructor calls it just when the mode is already on.
void TSAboutBox::animatePicture() {
    auto* animation = new QPropertyAnimation(mMark, "pos", this);
    animation->setDuration(1000);
    const QPoint outside(width() + 120, kMarkTop);
    // In a box 500 wide with a mark of 60, the mark travels between x = 620 and x = 435.
    const QPoint inside(width() - mMark->width() - kRightMargin, kMarkTop);
    if (isQAMode()) {
        animation->setEasingCurve(QEasingCurve::InCubic);
        animation->setStartValue(outside);
        animation->setEndValue(inside);
    } else {
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(inside);
        animation->setEndValue(outside);
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TSAboutBox::keyPressEvent(QKeyEvent* event) {
    // Setting a letter's bit twice changes nothing, but a repeat of another key would be counted
    // again without a matching release, and a repeat in a held chord would trigger it again.
    if (event->isAutoRepeat())
        return;
    switch (event->key()) {
    case Qt::Key_A:
        mChord |= kKeyA;
        break;
    case Qt::Key_Q:
        mChord |= kKeyQ;
        break;
    case Qt::Key_T:
        mChord |= kKeyT;
        break;
    case Qt::Key_M:
        mChord |= kKeyM;
        break;
    case Qt::Key_P:
        mChord |= kKeyP;
        break;
    default:
        // Other keys are counted below the letters' bits; the count stops at
        // its largest value rather than run into them.
        if ((mChord & kOtherKeys) != kOtherKeys)
            ++mChord;
        break;
    }
    afterChordChange(true);
}

void TSAboutBox::keyReleaseEvent(QKeyEvent* event) {
    // An automatic repeat comes as a release and a press; the press is
    // ignored, so the release is too.
    if (event->isAutoRepeat())
        return;
    switch (event->key()) {
    case Qt::Key_A:
        mChord &= ~kKeyA;
        break;
    case Qt::Key_Q:
        mChord &= ~kKeyQ;
        break;
    case Qt::Key_T:
        mChord &= ~kKeyT;
        break;
    case Qt::Key_M:
        mChord &= ~kKeyM;
        break;
    case Qt::Key_P:
        mChord &= ~kKeyP;
        break;
    default:
        // The release of a key pressed before the box opened finds no count.
        if ((mChord & kOtherKeys) != 0)
            --mChord;
        break;
    }
    afterChordChange(false);
}

void TSAboutBox::afterChordChange(bool pressed) {
    // The comparison is exact, so a further key held down blocks the chord: Q and A give
    // 0xC0000000, with one other key 0xC0000001. It is made after releases too, so letting go of
    // that third key toggles the mode.
    if (mChord == (kKeyQ | kKeyA)) {
        setQAMode(!isQAMode());
        animatePicture();
    }
    // Just a press opens the folder; releasing an extra key while T, M and P stay down does not.
    if (pressed && mChord == (kKeyT | kKeyM | kKeyP)) {
        UFileSpecCore folder;
        if (folder.set_special_folder(UFileSpecCore::kTemporaryFolder)) {
            const QUrl url = localFolderUrl(toQString(folder.path()));
            if (folderOpener())
                folderOpener()(url);
            else
                QDesktopServices::openUrl(url);
        }
    }
}

TSSecretAboutBox::TSSecretAboutBox() : QQuickView(static_cast<QWindow*>(nullptr)) {
    setResizeMode(QQuickView::SizeViewToRootObject);
    // The scene closes its window through it.
    rootContext()->setContextProperty(QStringLiteral("aboutBox"), this);
    // The source is set after the context property, because loading evaluates the scene's bindings
    // and they may already refer to aboutBox.
    const UFileSpecCore scene = find_localised_resource(ustring("secret.qml"));
    if (!scene.path().empty())
        setSource(QUrl::fromLocalFile(toQString(scene.path())));
}

// Unlike TSAboutBox, this window does not set itself to be deleted on closing; the object stays
// with its owner.
void TSSecretAboutBox::closeWindow() {
    close();
}

// The about box: the product picture with the program version, the build
// number, who created the local database and when it was last synchronised.
// Two key chords are hidden in it: Q and A held together toggle QA mode
// (a "QA Mode" mark slides in or out), T, M and P held together open the
// program's temporary work folder. The hidden about box is a QML credits
// scene.
#pragma once

#include <QQuickView>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPropertyAnimation;
class TSDBReader;

// What the box shows of the local database's service user; empty texts
// when there is no database or no user.
struct AboutDatabaseFacts {
    QString part1;
    QString part2;
    QString syncTime; // ISO 8601, as stored
};

// The service user's facts through the reader; empty facts without a reader
// or when reading throws.
AboutDatabaseFacts readAboutDatabaseFacts(const std::shared_ptr<TSDBReader>& reader);

// "Last database update" as shown: the stored time in local time as a
// relative day with the time, or the "Wizard" text "Not yet synchronised"
// when nothing (or nothing readable) is stored.
QString aboutLastUpdateText(const QString& syncTime);

// Fills the placeholders %0 to %9 of the template with the values in one
// pass, so that a value holding "%1" is never filled again.
QString fillPlaceholders(const QString& pattern, const QStringList& values);

// The longest start of name, cut at whole characters (grapheme clusters),
// whose width is below limit, less three more characters (never more than
// it holds). A name that is narrow enough as it is stays whole. width is
// monotone in the length; it is asked O(log n) times.
QString cutNameToWidth(const QString& name, int limit,
                       const std::function<int(const QString&)>& width);

// The URL that opens a local folder with the desktop services.
QUrl localFolderUrl(const QString& path);

class TSAboutBox : public QWidget {
    Q_OBJECT
  public:
    // Where the box takes the database facts from; the default asks the
    // application controller's database reader.
    using FactsSource = std::function<AboutDatabaseFacts()>;
    // How the box opens a folder; the default is QDesktopServices::openUrl.
    using FolderOpener = std::function<void(const QUrl&)>;
    // Each answers the previous hook; null restores the default.
    static FactsSource setFactsSource(FactsSource source);
    static FolderOpener setFolderOpener(FolderOpener opener);

    // Chord bits: A, Q, T, M, P; other keys held are counted in the bits
    // below P.
    static constexpr uint32_t kKeyA = 0x40000000u;
    static constexpr uint32_t kKeyQ = 0x80000000u;
    static constexpr uint32_t kKeyT = 0x20000000u;
    static constexpr uint32_t kKeyM = 0x10000000u;
    static constexpr uint32_t kKeyP = 0x08000000u;
    static constexpr uint32_t kOtherKeys = 0x07ffffffu;

    TSAboutBox();

    QLabel* pictureLabel() const { return mPicture; }
    QLabel* textLabel() const { return mText; }
    QLabel* qaMark() const { return mMark; }
    uint32_t chordWord() const { return mChord; }

  public slots:
    void closeWindow();
    // Slides the QA mark in (QA mode on) or out (off) over one second.
    void animatePicture();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void buildText(const AboutDatabaseFacts& facts);
    void placeText(int y);
    void afterChordChange(bool pressed);

    QLabel* mPicture = nullptr;
    QLabel* mText = nullptr;
    QLabel* mMark = nullptr;
    uint32_t mChord = 0;
};

// The hidden about box: the localised "secret.qml" credits scene in a window
// of its own (an empty scene when the file is missing).
class TSSecretAboutBox : public QQuickView {
    Q_OBJECT
  public:
    TSSecretAboutBox();

  public slots:
    void closeWindow();
};

// The soft proof's scenes: a page proofed on a monitor calibrated ten days
// ago (the answers offered) and on one calibrated 61 days ago (the user
// must recalibrate first). The monitor profile is a header with its date,
// named by the preference; the clock stands at the proof's moment.
#include "Stage.h"

#include "softproofing/SoftProofSession.h"
#include "ticketHandling/TicketSettings.h"

#include <QFont>
#include <QPainter>
#include <QTemporaryFile>

namespace {

// A page of an ad: white paper with a headline, a picture and a colour bar.
QImage proofPage() {
    QImage page(595, 842, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(40, 40, 515, 120), QColor(0, 120, 180));
    QFont headline = painter.font();
    headline.setPixelSize(54);
    headline.setBold(true);
    painter.setFont(headline);
    painter.setPen(Qt::white);
    painter.drawText(QRect(40, 40, 515, 120), Qt::AlignCenter, QStringLiteral("Summer Sale"));
    QLinearGradient sky(0, 200, 0, 560);
    sky.setColorAt(0, QColor(250, 190, 80));
    sky.setColorAt(1, QColor(220, 60, 70));
    painter.fillRect(QRect(40, 200, 515, 360), sky);
    painter.setBrush(QColor(255, 230, 120));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(420, 300), 60, 60);
    painter.setBrush(QColor(40, 90, 60));
    painter.drawPolygon(QPolygon(
        {QPoint(40, 560), QPoint(220, 380), QPoint(360, 500), QPoint(450, 420), QPoint(555, 560)}));
    const QColor inks[] = {Qt::cyan, Qt::magenta, Qt::yellow, Qt::black};
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(40 + i * 130, 600, 120, 60), inks[i]);
    QFont body = painter.font();
    body.setPixelSize(22);
    body.setBold(false);
    painter.setFont(body);
    painter.setPen(Qt::black);
    painter.drawText(QRect(40, 690, 515, 110), Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("Everything in the shop at half price, this week only. "
                                    "Open daily from nine to six."));
    return page;
}

// A profile header dated 2026-03-01 10:00:00 (all a calibration date needs).
QByteArray datedHeader() {
    QByteArray header(128, '\0');
    const int date[] = {2026, 3, 1, 10, 0, 0};
    for (int i = 0; i < 6; ++i) {
        header[24 + 2 * i] = static_cast<char>(date[i] >> 8);
        header[25 + 2 * i] = static_cast<char>(date[i] & 0xFF);
    }
    header.replace(36, 4, "acsp");
    return header;
}

void showProof(Stage& stage, int daysSinceCalibration) {
    auto* profile = new QTemporaryFile;
    stage.keepObject(profile);
    if (!profile->open() || profile->write(datedHeader()) != 128 || !profile->flush())
        return;
    TSPreferences::instance().setValue(ustring("MonitorProfile"),
                                       ustring(profile->fileName().toStdString()));
    setSoftProofClock([daysSinceCalibration] {
        UDateTime now(UDateTime::kLocal);
        now.set(2026, 3, 1, 12, 0, 0);
        now.add_seconds(daysSinceCalibration * 86400.0);
        return now;
    });
    stage.atEnd([] {
        setSoftProofClock(nullptr);
        TSPreferences::instance().setValue(ustring("MonitorProfile"), ustring());
    });
    auto settings = std::make_shared<umessage>();
    settings->append<int>(ustring("warn"), umessage_details::type_int, 30);
    settings->append<int>(ustring("fault"), umessage_details::type_int, 60);
    SoftProofSession* session = SoftProofSession::create(proofPage(), settings);
    if (session == nullptr)
        return;
    stage.keepObject(session);
    runSoftProofSession(session);
}

std::vector<Scene> softProofScenes() {
    return {
        {"softproof-fresh", "soft proof: calibrated 10 days ago, Accept and Reject offered",
         QSize(), [](Stage& s) { showProof(s, 10); }},
        {"softproof-stale", "soft proof: calibrated 61 days ago, recalibrate first", QSize(),
         [](Stage& s) { showProof(s, 61); }},
    };
}

SceneRegistration reg(&softProofScenes);

} // namespace

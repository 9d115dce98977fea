// The preview's plates: one plate in grey or several each in its ink, the
// total-ink view, both put together on the composer, and the eye dropper
// that reads the ink of every plate under the cursor.
#include "pdfInspector/APDFPreview.h"
#include "pdfInspector/InspectorTexts.h"
#include "utils/string/UstringQt.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace {

// A plate byte as the percentage shown, truncated: (v + 0.5) * 100 / 255.
const std::array<int, 256>& percentages() {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[std::size_t(v)] = int((v + 0.5) * 100.0 / 255.0);
        return t;
    }();
    return table;
}

// The ink a plate prints in, for the view of several plates.
QColor inkColour(const QString& inName, const QMap<QString, QColor>& inSpots) {
    if (inName == "Cyan")
        return QColor(0, 174, 239);
    if (inName == "Magenta")
        return QColor(236, 0, 140);
    if (inName == "Yellow")
        return QColor(255, 242, 0);
    if (inName == "Black")
        return QColor(35, 31, 32);
    const auto found = inSpots.find(inName);
    return found != inSpots.end() && found->isValid() ? *found : QColor(128, 128, 128);
}

// Index of the plate pixel for each pixel of a line of inTarget pixels, the
// plate inSource pixels long: each plate is read within its own size.
std::vector<int> scaledIndexes(int inTarget, int inSource) {
    std::vector<int> indexes(std::size_t(std::max(inTarget, 0)));
    for (int i = 0; i < inTarget; ++i)
        indexes[std::size_t(i)] = int(int64_t(i) * inSource / inTarget);
    return indexes;
}

// The plates view: one plate in grey (ink dark; white when the page lacks
// it), several each in its ink with the tints multiplied, each plate read
// within its own size over the page image's size. Runs on the composer; a
// null image when an image cannot be allocated or the composition is
// cancelled.
QImage composePlates(const APDFLAPI::Separations& inPlates, const QStringList& inSelected,
                     const QMap<QString, QColor>& inSpots, const QSize& inPageSize,
                     const std::atomic<bool>& inCancel) {
    if (inSelected.size() == 1) {
        // One plate in grey, ink dark; white when the page lacks it.
        const auto found = inPlates.find(ustring(inSelected.front().toUtf8().constData()));
        if (found == inPlates.end()) {
            QImage white(inPageSize.isEmpty() ? QSize(1, 1) : inPageSize, QImage::Format_RGB888);
            if (white.isNull())
                return QImage();
            white.fill(Qt::white);
            return white;
        }
        const APDFLAPI::Image& plate = *found->second;
        QImage image(plate.width, plate.height, QImage::Format_RGB888);
        if (image.isNull())
            return QImage();
        for (int y = 0; y < plate.height; ++y) {
            if (inCancel.load(std::memory_order_relaxed))
                return QImage();
            const uint8_t* in = plate.row(y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < plate.width; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = uchar(255 - in[x]);
        }
        return image;
    }
    // Several plates: each in its ink, the tints multiplied, each plate read
    // within its own size over the page image's size.
    QSize size = inPageSize;
    if (size.isEmpty()) {
        for (const auto& entry : inPlates)
            size = size.expandedTo(QSize(entry.second->width, entry.second->height));
    }
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull())
        return QImage();
    image.fill(Qt::white);
    for (const QString& name : inSelected) {
        const auto found = inPlates.find(ustring(name.toUtf8().constData()));
        if (found == inPlates.end())
            continue;
        const APDFLAPI::Image& plate = *found->second;
        const QColor ink = inkColour(name, inSpots);
        const int inkChannel[3] = {ink.red(), ink.green(), ink.blue()};
        const std::vector<int> columns = scaledIndexes(size.width(), plate.width);
        for (int y = 0; y < size.height(); ++y) {
            if (inCancel.load(std::memory_order_relaxed))
                return QImage();
            const uint8_t* in = plate.row(int(int64_t(y) * plate.height / size.height()));
            uchar* out = image.scanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                const int v = in[columns[std::size_t(x)]];
                for (int c = 0; c < 3; ++c) {
                    const int tint = 255 - v * (255 - inkChannel[c]) / 255;
                    out[3 * x + c] = uchar(out[3 * x + c] * tint / 255);
                }
            }
        }
    }
    return image;
}

// The ink view: the page lightened halfway to white, red where the total
// of every plate is above the limit (percent; 0: none). Runs on the
// composer; null like the plates view.
QImage composeInk(const QImage& inPage, const APDFLAPI::Separations& inPlates, double inLimit,
                  const std::atomic<bool>& inCancel) {
    const QImage base = inPage.convertToFormat(QImage::Format_RGB888);
    QImage image(base.size(), QImage::Format_RGB888);
    if (base.isNull() || image.isNull())
        return QImage();
    const int width = base.width();
    const int height = base.height();
    struct Source {
        const APDFLAPI::Image* plate;
        std::vector<int> columns;
    };
    std::vector<Source> sources;
    for (const auto& entry : inPlates)
        sources.push_back({entry.second.get(), scaledIndexes(width, entry.second->width)});
    const auto& percent = percentages();
    std::vector<const uint8_t*> rows(sources.size());
    for (int y = 0; y < height; ++y) {
        if (inCancel.load(std::memory_order_relaxed))
            return QImage();
        for (std::size_t p = 0; p < sources.size(); ++p)
            rows[p] = sources[p].plate->row(int(int64_t(y) * sources[p].plate->height / height));
        const uchar* in = base.constScanLine(y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int average = (in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3;
            const uchar grey = uchar(255 - (255 - average) / 2);
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = grey;
            if (inLimit > 0) {
                int total = 0;
                for (std::size_t p = 0; p < sources.size(); ++p)
                    total += percent[rows[p][sources[p].columns[std::size_t(x)]]];
                if (total > inLimit)
                    out[3 * x] = 255;
            }
        }
    }
    return image;
}

} // namespace

// ---- eye dropper -------------------------------------------------------------------

EyeDropper::EyeDropper() : QWidget(nullptr) {
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette colours = palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Window, QColor(253, 240, 200));
    setPalette(colours);
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setVerticalSpacing(2);
    const QString letters = inspectorText("CMYK");
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(row < letters.size() ? QString(letters[row]) : QString(), this),
                        row, 0);
        mValues[row] = new QLabel(QStringLiteral("n/a"), this);
        grid->addWidget(mValues[row], row, 1);
    }
    grid->addWidget(new QLabel(inspectorText("total"), this), 0, 2);
    mTotal = new QLabel(QStringLiteral("0%"), this);
    grid->addWidget(mTotal, 0, 3);
}

void EyeDropper::setValues(int inCyan, int inMagenta, int inYellow, int inBlack, int inTotal) {
    const int values[4] = {inCyan, inMagenta, inYellow, inBlack};
    for (int i = 0; i < 4; ++i)
        mValues[i]->setText(QString::number(values[i]) + "%");
    mTotal->setText(QString::number(inTotal) + "%");
}

QStringList EyeDropper::valueTexts() const {
    QStringList texts;
    for (const QLabel* label : mValues)
        texts << label->text();
    texts << mTotal->text();
    return texts;
}

// ---- plates and ink views in the preview ------------------------------------------

void APDFPreview::setSelectedPlates(const QStringList& inPlates) {
    mSelectedPlates = inPlates;
    mDisplay = inPlates.isEmpty() ? Display::Page : Display::Plates;
    showPlates();
}

void APDFPreview::showPlates() {
    if (mSelectedPlates.isEmpty() || mDisplay != Display::Plates) {
        if (!mImage.isNull())
            showImage(mImage, mImageDisplay);
        return;
    }
    if (!mPlatesHere) {
        // Shown when the plates arrive.
        requestPlates();
        return;
    }
    if (mPlates.empty()) {
        showImage(mImage, mImageDisplay);
        return;
    }
    compose([plates = mPlates, selected = mSelectedPlates, spots = mSpotColours,
             size = mImage.size()](const std::atomic<bool>& cancel) {
        return composePlates(plates, selected, spots, size, cancel);
    });
}

void APDFPreview::showInkLimit(double, double, double inLimit3) {
    mInkLimit = inLimit3;
    mDisplay = Display::InkView;
    if (!mPlatesHere) {
        requestPlates();
        return;
    }
    if (mPlates.empty() || mImage.isNull())
        return;
    compose([image = mImage, plates = mPlates, inLimit3](const std::atomic<bool>& cancel) {
        return composeInk(image, plates, inLimit3, cancel);
    });
}

void APDFPreview::plateNames(QStringList& outNames) {
    outNames << "Cyan"
             << "Magenta"
             << "Yellow"
             << "Black";
    if (!mPlatesHere) {
        getPlatesPreview();
        return;
    }
    for (const auto& entry : mPlates) {
        const QString name = toQString(entry.first);
        if (entry.second && !outNames.contains(name))
            outNames << name;
    }
}

void APDFPreview::setEyeDropper(bool inOn) {
    mWantEyeDropper = inOn;
    if (!inOn) {
        mEyeDropper.reset();
        return;
    }
    if (mEyeDropper)
        return;
    if (getPlatesPreview())
        mEyeDropper = std::make_unique<EyeDropper>();
    // Otherwise it comes with the plates.
}

void APDFPreview::updateEyeDropper(const QPoint& inPosition) {
    if (!mEyeDropper->isVisible())
        mEyeDropper->show();
    const QRectF image = imageRect();
    int values[4] = {0, 0, 0, 0};
    int total = 0;
    if (image.width() > 0 && image.height() > 0) {
        static const char* const kNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};
        const auto& percent = percentages();
        const double fx = (inPosition.x() - image.x()) / image.width();
        const double fy = (inPosition.y() - image.y()) / image.height();
        for (const auto& [name, plate] : mPlates) {
            // Each plate by its own size.
            const double px = std::floor(fx * plate->width);
            const double py = std::floor(fy * plate->height);
            if (px < 0 || py < 0 || px >= plate->width || py >= plate->height)
                continue;
            const int v = percent[plate->row(int(py))[int(px)]];
            total += v;
            for (int i = 0; i < 4; ++i) {
                if (name == kNames[i])
                    values[i] = v;
            }
        }
    }
    mEyeDropper->setValues(values[0], values[1], values[2], values[3], total);
    mEyeDropper->adjustSize();
    mEyeDropper->move(mapToGlobal(inPosition) + QPoint(4, 4));
    mEyeDropper->raise();
    mEyeDropper->update();
}

void APDFPreview::leaveEvent(QEvent*) {
    if (mEyeDropper)
        mEyeDropper->hide();
}

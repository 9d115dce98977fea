/*
 * Asks a short-lived OpenGL context for the display's renderer name and switches Qt Quick to its
 * software scene graph when that name is a known software rasteriser or none could be had.
 * chooseForDisplay() drives this and must run before the first web view; a set environment switch
 * decides alone and spares making the context. The two public predicates work on plain text and
 * keep no state.
 */
#include "widgets/WebRendering.h"

#include "utils/log/Logger.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdlib>

namespace webrendering {

bool isSoftwareRasteriser(const QString& inRenderer) {
    // Mesa's rasterisers, the generic software one and Windows' fallback.
    static const char* const kSoftware[] = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "swr", "gdi generic"};
    const QString name = inRenderer.toLower();
    for (const char* word : kSoftware) {
        const QString key = QString::fromLatin1(word);
        // A whole word of the name: "swr" must not match inside another.
        for (int at = name.indexOf(key); at >= 0; at = name.indexOf(key, at + 1)) {
            // One past the match: in "llvmpipe (llvm 15)" the key starts at 0 and end is 8, a
            // blank, so it counts as a word.
            const int end = at + key.size();
            const bool starts = at == 0 || !name.at(at - 1).isLetterOrNumber();
            const bool ends = end == name.size() || !name.at(end).isLetterOrNumber();
            if (starts && ends)
                return true;
        }
    }
    return false;
}

bool drawInSoftware(const QString& inRenderer, const char* inSwitch) {
    // Only the first character is read, and it outranks the renderer; null or empty text leaves
    // the choice to the name.
    if (inSwitch != nullptr && inSwitch[0] != '\0')
        return inSwitch[0] != '0';
    return inRenderer.isEmpty() || isSoftwareRasteriser(inRenderer);
}

namespace {

QString displayRenderer() {
    QOpenGLContext context;
    if (!context.create())
        return QString();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return QString();
    // Needs the context to be current; the text is copied into a QString before the context goes.
    const auto* name = context.functions()->glGetString(GL_RENDERER);
    const QString renderer =
        name != nullptr ? QString::fromLatin1(reinterpret_cast<const char*>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

void chooseForDisplay() {
    static bool chosen = false;
    if (chosen)
        return;
    // Set ahead of the early returns below, so a call that leaves the backend alone also counts as
    // the one choice.
    chosen = true;
    // Offscreen there is no display to draw on; an explicit scene graph
    // (QT_QUICK_BACKEND) is left as it is.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        return;
    const char* choice = std::getenv("TS_WEBENGINE_SOFTWARE");
    const bool decided = choice != nullptr && choice[0] != '\0';
    // With the switch set the name stays empty, which does no harm since drawInSoftware() looks at
    // the switch first.
    const QString renderer = decided ? QString() : displayRenderer();
    const bool software = drawInSoftware(renderer, choice);
    TS_LOG_INFO("webrendering::chooseForDisplay")
        << "OpenGL renderer \"" << renderer.toStdString() << "\": web views draw "
        << (software ? "in software" : "with OpenGL");
    if (software)
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

} // namespace webrendering

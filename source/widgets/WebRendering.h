// How the web views draw. Each web view composes its page in an OpenGL
// context of its own; where the display's OpenGL is itself a software
// rasteriser (virtual machines, remote and virtual displays) making that
// context costs the GUI thread tens of milliseconds per view, more than
// drawing the page in software does. There the web views draw with the
// software scene graph.
#pragma once

#include <QString>

namespace webrendering {

// Whether an OpenGL renderer name (GL_RENDERER) is a software rasteriser.
bool isSoftwareRasteriser(const QString& inRenderer);

// The choice: "TS_WEBENGINE_SOFTWARE" set to 1 draws in software, 0 with
// OpenGL; otherwise software when inRenderer (the display's, "" when no
// context could be made) is a software rasteriser or empty.
bool drawInSoftware(const QString& inRenderer, const char* inSwitch);

// Makes the choice for this process: asks the display for its renderer
// (one OpenGL context, made and dropped) unless the switch decides, and
// sets the scene graph. Before the first web view is made; once.
void chooseForDisplay();

} // namespace webrendering

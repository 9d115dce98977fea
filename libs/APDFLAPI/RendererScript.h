// What the adapter says to Ghostscript on its standard input: PostScript
// that opens the render copy of a document with its password (so the
// password is never on a command line, where every local user could read it
// while the renderer runs) and draws pages through the PDF interpreter.
// Paths and passwords travel as hexadecimal strings: any bytes, nothing to
// escape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace APDFLAPI {

// <48656C6C6F>
std::string PostScriptString(std::string_view inBytes);

// Sets the password (when there is one) and opens the document.
std::string OpenDocumentCommand(const std::string& inPath, std::string_view inPassword);

// Draws the page (0-based) at the device's resolution (set with -r: a
// resolution changed for a page costs a new device, 0.3 s).
std::string DrawPageCommand(int32_t inPage);

// Draws every page at the device's resolution and closes the document.
std::string DrawAllPagesCommand();

// The renderer's options that make it read these commands: its interactive
// executive without prompts runs each statement as its line arrives (a "-"
// input would wait to fill a buffer), and ends when its input ends.
inline constexpr const char* kCommandInput = "-dNOPROMPT";

} // namespace APDFLAPI

// FM::GraphicState: follows a command stream one command at a time and keeps
// the PDF graphics state at each point: the q/Q stack of state records, the
// current path, the text matrices, colour spaces and colours, ExtGState
// parameters, the current font and the clip, with the stack of resource
// dictionaries through which names are resolved. It draws nothing.
//
// Callers inspect each command with the queries first (a text query sees the
// text matrix before the command moves it) and then hand it to update().
// Forms are walked between PushResources and PopResources; a tiling pattern
// after PushPatternState, ended with RestoreState.
//
// Colour spaces are kept as their resource element (a family name, or the
// array or stream the ColorSpace resource holds), with their component count.
//
// Matrices: the tracker applies cm as M x CTM (the operand matrix first).
#pragma once

#include "Element/TPdfElement.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/LPdfPath.h"
#include "Gfx/TPdfSharedValue.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LPdfDict;
class LPdfDocServices;
class LPdfElement;
class LPdfFont;
class LPdfImage;
class LPdfResources;
class LPdfXObject;

namespace FM {

class GraphicState {
  public:
    // A colour space as content names it.
    struct ColorSpace {
        // The name the content used ("DeviceRGB", "CS0"...); for a device
        // space the family name.
        std::string name;
        // The resource value (name, array or stream); empty for device spaces.
        StPdfElement element;
        // Component count; -1 when unknown.
        int32_t components = 1;
        // The family: the name, or the first name of the array.
        std::string family = "DeviceGray";
    };

    struct Color {
        TPdfSharedValue<std::vector<double>> components;
        std::string patternName;
        bool operator==(const Color& o) const {
            return components == o.components && patternName == o.patternName;
        }
    };

    struct State {
        ColorSpace strokeColorSpace;
        ColorSpace fillColorSpace;
        Color strokeColor{std::vector<double>{0.0}, {}};
        Color fillColor{std::vector<double>{0.0}, {}};
        std::string renderingIntent = "default";
        tsu::Matrix2D ctm;
        double lineWidth = 1.0;
        double miterLimit = 10.0;
        int32_t lineJoin = 0;
        int32_t lineCap = 0;
        bool strokeOverprint = false;
        bool fillOverprint = false;
        int32_t overprintMode = 0;
        int32_t halftoneType = 0;
        bool hasTransferFunction = false;
        double fillAlpha = 1.0;
        double strokeAlpha = 1.0;
        StPdfElement blendMode;
        StPdfElement softMask;
        int32_t textRenderingMode = 0;
        double fontSize = 1.0;
        std::shared_ptr<LPdfFont> font;
        std::string fontName;
        double leading = 0.0;
        double wordSpacing = 0.0;
        double charSpacing = 0.0;
        double textRise = 0.0;
        double horizontalScaling = 100.0;
        double flatness = 0.0;
        // The path of the last W/W*, in base space.
        TPdfSharedValue<LPdfPath> clipPath;
        // The box every W/W* so far has clipped to (intersected), in base
        // space; unset while nothing clips.
        Rect2D clipBox;
    };

    using OperatorHandler = void (*)(GraphicState&, PDFCommandStream::iterator&);
    struct OperatorEntry {
        OperatorHandler handler;
        uint64_t minimumOperands;
    };

    struct FontCacheEntry {
        // The font dictionary the name resolved to: the cache key.
        StPdfElement dict;
        std::string name;
        int32_t lastUse = 0;
        std::shared_ptr<LPdfFont> font;
    };

    // Fonts kept in the cache at most.
    static constexpr size_t kFontCacheSize = 11;
    // State records kept at most; a q beyond is counted, not pushed, and
    // its Q pops nothing, so hostile content cannot exhaust memory.
    static constexpr size_t kMaxStates = 4096;

    GraphicState();
    ~GraphicState();
    GraphicState(const GraphicState&) = delete;
    GraphicState& operator=(const GraphicState&) = delete;

    // ---- walking -------------------------------------------------------------
    void PushResources(const std::shared_ptr<LPdfResources>& inResources);
    // Ends the level: every record the level pushed goes, so a q left open
    // in a form does not outlive it.
    void PopResources();
    // Applies one command; false only for an operator the table lacks.
    bool update(PDFCommandStream::iterator& ioCommand);
    // Begins a tiling pattern's content, before its resources are pushed:
    // the state the open level (the content using the pattern) began with,
    // with CTM := inMatrix x CTM. Only while a level is open; ended with
    // RestoreState.
    void PushPatternState(const tsu::Matrix2D& inMatrix);
    void SaveState();
    // Pops one record, never one the current level began with.
    void RestoreState();

    // ---- queries -------------------------------------------------------------
    State& topState() { return mStates.back(); }
    const State& topState() const { return mStates.back(); }
    size_t GetStateCount() const { return mStates.size(); }
    size_t GetNestingLevel() const { return mNestingMarks.size() - 1; }
    Color GetFillColor() const;
    Color GetStrokeColor() const;
    // The box of the clip in base space (x, y, width, height); the maximal
    // rectangle when nothing clips.
    Rect2D GetClipBox() const;

    // ---- text ----------------------------------------------------------------
    std::shared_ptr<LPdfFont> GetFont();
    void ShowText(const std::string& inBytes);
    void NextLine();
    // The box a text-showing command covers, in text space relative to the
    // text origin before the command; unset for other commands.
    Rect2D GetTextCommandBounds(PDFCommandStream::iterator& ioCommand);

    // ---- resource lookups (innermost resources first) ---------------------
    bool FetchColorSpace(const std::string& inName, ColorSpace& outSpace) const;
    bool FetchDefaultColorSpace(int32_t inFamily, StPdfElement& outSpace) const;
    bool HasDefaultColorSpace(int32_t inFamily) const;
    // The ExtGState dictionary of the name.
    bool FetchResource(const std::string& inName, TPdfElement<LPdfDict>& outDict) const;
    bool FetchFont(const std::string& inName, std::shared_ptr<LPdfFont>& outFont) const;
    bool FetchFontByReference(const SPdfObjRef& inRef, std::shared_ptr<LPdfFont>& outFont) const;
    bool FetchPattern(const std::string& inName, TPdfElement<LPdfDict>& outPattern) const;
    bool FetchShading(const std::string& inName, TPdfElement<LPdfDict>& outShading) const;
    bool FetchXObjectElement(const std::string& inName, TPdfElement<LPdfDict>& outXObject) const;
    void RemoveXObject(const std::string& inName);
    // The XObject of a name (image, form or other by Subtype), made with the
    // resource stack; empty when no level has the name.
    std::shared_ptr<LPdfXObject> FetchXObject(const std::string& inName) const;
    // The image of an inline-image value (a stream value with the image's
    // dictionary and data), made in the document of the innermost resources
    // and read with the resource stack; empty when no resources are open.
    std::shared_ptr<LPdfImage> CreateInlineImage(const PDFObjectPtr& inImage) const;
    // The element under a name of a resource category (Font, XObject...)
    // of the innermost resources that define it.
    bool FetchResourceElement(const char* inCategory, const std::string& inName,
                              StPdfElement& outElement, LPdfResources** outOwner = nullptr) const;

    // An element of inDoc for a value of the content model: booleans,
    // numbers, strings, names, arrays and dictionaries by kind (items that
    // give no element are left out), an inline image as a stream dictionary
    // with its data; empty for null and object references.
    static StPdfElement ValueToElement(const PDFObjectPtr& inValue, LPdfDocServices* inDoc);

    // ---- fields read in place ---------------------------------------------
    tsu::Matrix2D textMatrix;
    tsu::Matrix2D textLineMatrix;
    LPdfPath currentPath;

    // The static operator table (sorted by name); built once.
    static const std::vector<std::pair<std::string, OperatorEntry>>& RegisterOperators();
    static const OperatorEntry* FindOperator(std::string_view inName);

    // Public to the handlers.
    void ApplyExtGState(const std::string& inName);
    // Narrows the clip to a path given in user space (the CTM maps it), as
    // W does; a form's BBox clips the same way.
    void ClipTo(const LPdfPath& inPath);
    const std::vector<std::shared_ptr<LPdfResources>>& GetResourceStack() const {
        return mResources;
    }

  private:
    void pushState(const State& inState);
    Color Resolved(const ColorSpace& inSpace, const Color& inColor) const;
    // The fonts a name resolves to at the current level, cached by font
    // dictionary.
    std::shared_ptr<LPdfFont> FontForName(const std::string& inName);

    std::deque<State> mStates;
    // q beyond kMaxStates not pushed yet to be matched by a Q.
    uint64_t mSkippedSaves = 0;
    std::deque<uint64_t> mNestingMarks;
    std::map<std::string, TPdfElement<LPdfDict>> mExtGStateCache;
    std::vector<std::shared_ptr<LPdfResources>> mResources;
    int32_t mFontCacheClock = 0;
    std::vector<FontCacheEntry> mFontCache;
};

// The graphics state's device colour spaces.
GraphicState::ColorSpace DeviceColorSpace(const std::string& inFamily);

} // namespace FM

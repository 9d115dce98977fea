// Fuzzes the packed data of mesh shadings (types 4 to 7). The first four
// bytes choose the shading: type (4 to 7), BitsPerCoordinate, BitsPerComponent
// and BitsPerFlag from the lists PDF allows plus a few it does not, the
// colour space (grey, RGB, CMYK) and whether a function gives the colour;
// the rest is the stream data. The shading is read, asked for its bounds,
// converted to CMYK, read again and asked for its bounds once more.
#include "Element/LPdfDict.h"
#include "Resource/Shadings/LPdfShading.h"
#include "colour_fuzz_doc.h"
#include "shading_fuzz_converter.h"

#include <string>

namespace {

StPdfElement Object(LPdfPDFDoc& ioDoc, int inNumber) {
    StPdfElement element;
    ioDoc.FetchElement(SPdfObjRef(inNumber, 0), element);
    return element;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    colourfuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    if (inSize < 4)
        return 0;
    static const int kCoordBits[] = {1, 2, 4, 8, 12, 16, 24, 32, 0, 33};
    static const int kComponentBits[] = {1, 2, 4, 8, 12, 16, 0, 17};
    static const int kFlagBits[] = {2, 4, 8, 1, 0};
    static const char* kSpaces[] = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK"};
    static const int kComponents[] = {1, 3, 4};
    const int type = 4 + inData[0] % 4;
    const int coord = kCoordBits[inData[1] % 10];
    const int component = kComponentBits[inData[2] % 8];
    const int flag = kFlagBits[(inData[2] / 8) % 5];
    const int space = inData[3] % 3;
    const bool function = (inData[3] / 3) % 4 == 0;
    std::string decode = "[0 100 -50 50";
    const int pairs = function ? 1 : kComponents[space];
    for (int i = 0; i < pairs; ++i)
        decode += " 0 1";
    decode += "]";
    std::string entries = "/ShadingType " + std::to_string(type) + " /ColorSpace " +
                          kSpaces[space] + " /BitsPerCoordinate " + std::to_string(coord) +
                          " /BitsPerComponent " + std::to_string(component) + " /BitsPerFlag " +
                          std::to_string(flag) + " /VerticesPerRow 3 /Decode " + decode;
    if (function)
        entries += " /Function 3 0 R";
    std::string object = entries;
    object.push_back('\0');
    object.append(reinterpret_cast<const char*>(inData + 4), inSize - 4);
    auto doc = colourfuzz::OpenObjects(
        {object, "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0 0 0] /C1 [0 0 0 1] >>"});
    if (!doc)
        return 0;
    try {
        auto cmykFunction = LPdfFunction::NewFunction(Object(*doc, 3));
        auto shading = LPdfShading::NewShading(Object(*doc, 2));
        if (!shading)
            return 0;
        Rect2D bounds(0, 0, 0, 0);
        tsu::Matrix2D matrix;
        shading->GetShadingBounds(bounds, matrix);
        shadingfuzz::Converter converter(doc.get(), cmykFunction);
        shading->ColorConvert(&converter, nullptr);
        auto again = LPdfShading::NewShading(shading->GetShadingDict());
        if (again)
            again->GetShadingBounds(bounds, matrix);
    } catch (const LPdfException&) {
    }
    return 0;
}

// Mesh shadings (types 4 to 7): the bit reader and writer, decoding and
// encoding at every depth, the refused bit counts, records cut short by
// the end of the data, shared patch edges and refused patch flags, bounds,
// and the rewriting of the data in another colour space.
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Shadings/LPdfBitStream.h"
#include "Resource/Shadings/LPdfPatchShading.h"
#include "Resource/Shadings/LPdfVertexShading.h"
#include "log_sink_guard.h"
#include "shading_fixture.h"
#include "utils/log/Logger.h"

#include <cmath>
#include <sstream>

using colourtest::ColourDoc;
using colourtest::FailureOf;
using colourtest::Stream;
using shadingtest::Bits;
using shadingtest::ShadingOf;

namespace {

// Builds a memory stream with no owning document or dictionary. The bytes go in while it is open
// with mode 7; the second Open, with mode 1, is what lets a bit reader start from the first byte.
std::shared_ptr<LPdfPDFStream> DataStream(const std::string& inBytes) {
    auto stream = LPdfPDFStream::NewEmpty(nullptr, nullptr);
    stream->Open(7);
    stream->WriteBlock(inBytes.data(), int64_t(inBytes.size()));
    stream->Open(1);
    return stream;
}

// The box starts as all -1, so a call that succeeds without setting it cannot match an expected
// result. The matrix is checked here too: the bounds have to come back in the shading's own space,
// with no transform left for the caller to apply.
Rect2D BoundsOf(LPdfShading& ioShading) {
    Rect2D bounds(-1, -1, -1, -1);
    tsu::Matrix2D matrix;
    ioShading.GetShadingBounds(bounds, matrix);
    EXPECT_TRUE(matrix.is_identity());
    return bounds;
}

// A free-form RGB mesh with 8-bit flags, coordinates and components over
// Decode [0 255 0 255 0 1 0 1 0 1].
std::string FreeForm(const std::string& inData, const std::string& inExtra = "") {
    // inExtra lands after Decode inside the dictionary, so a caller can add entries such as a
    // Background but does not replace the ones given here. With these widths an RGB vertex takes 6
    // bytes: flag, x, y and three components.
    return Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                  "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1] " +
                      inExtra,
                  inData);
}

} // namespace

TEST(MeshBits, ReaderAndWriter) {
    // 8 bits asked with 3 left: the 3 bits, then the end.
    auto stream = DataStream("\xA5");
    LPdfBitReader reader(stream.get());
    uint32_t value = 0;
    ASSERT_TRUE(reader.Read(5, value));
    // A5 is 1010 0101. The first five bits, 10100, give 0x14 and leave 101. The next read asks for
    // eight bits and gets those three as the value 5: a short read is right-aligned, not shifted
    // up to the width asked for.
    EXPECT_EQ(value, 0x14u);
    EXPECT_TRUE(reader.Read(8, value));
    EXPECT_EQ(value, 5u);
    EXPECT_TRUE(reader.LastReadWasShort());
    // Read returns false only once no bit is left, and it then clears the value instead of leaving
    // the earlier 5 in it. A caller that needs complete fields must therefore test
    // LastReadWasShort or use ReadWhole.
    EXPECT_FALSE(reader.Read(8, value));
    EXPECT_EQ(value, 0u);

    // 24 and 32 bits across the 32-bit buffer.
    auto wide = DataStream(Bits().Put(4, 0xF).Put(24, 0xABCDEF).Put(32, 0x89ABCDEF).Data());
    LPdfBitReader wideReader(wide.get());
    ASSERT_TRUE(wideReader.ReadWhole(4, value));
    ASSERT_TRUE(wideReader.ReadWhole(24, value));
    EXPECT_EQ(value, 0xABCDEFu);
    // The first two reads end at bit 28, so this value covers bits 28 to 59 and cannot lie inside
    // one aligned 32-bit word. The 60 bits were padded to 8 bytes, which is where the four spare
    // bits come from.
    ASSERT_TRUE(wideReader.ReadWhole(32, value));
    EXPECT_EQ(value, 0x89ABCDEFu);
    // Four padding bits are left; five are not.
    EXPECT_FALSE(wideReader.ReadWhole(5, value));

    // 101 then 0000001: A0 40.
    auto out = LPdfPDFStream::NewEmpty(nullptr, nullptr);
    out->Open(7);
    LPdfBitWriter writer(out.get());
    writer.Write(3, 5);
    writer.Write(7, 1);
    // A width of 0 adds nothing, even with a value of 1. The stream then holds ten bits, and Flush
    // fills the second byte with six zero bits; without it the last two bits would not reach the
    // stream.
    writer.Write(0, 1);
    writer.Flush();
    out->Open(1);
    EXPECT_EQ(out->GetDecodedBytes(), std::string("\xA0\x40", 2));
}

TEST(MeshBits, CountsOutsideTheirRangeAreRefused) {
    struct Case {
        std::string entries;
        std::string text;
    };
    // Both ends of the ranges are tried. A count of 32 is valid for a coordinate but not for a
    // component, whose limit is 16 because raw colour values are held in 16 bits.
    const std::vector<Case> cases = {
        {"/BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8",
         "mBitsPerCoordinate < 1 || mBitsPerCoordinate > 32"},
        {"/BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8",
         "mBitsPerCoordinate < 1 || mBitsPerCoordinate > 32"},
        {"/BitsPerCoordinate 8 /BitsPerComponent 0 /BitsPerFlag 8",
         "mBitsPerComponent < 1 || mBitsPerComponent > 16"},
        {"/BitsPerCoordinate 8 /BitsPerComponent 32 /BitsPerFlag 8",
         "mBitsPerComponent < 1 || mBitsPerComponent > 16"},
        {"/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag -1",
         "mBitsPerFlag < 1 || mBitsPerFlag > 32"},
    };
    for (const Case& c : cases) {
        // A free-form mesh and a Coons patch mesh must refuse a bad count with the same condition
        // text, so the test fails if either type stops going through these checks.
        for (const int type : {4, 6}) {
            ColourDoc t({Stream("/ShadingType " + std::to_string(type) +
                                    " /ColorSpace /DeviceGray /Decode [0 1 0 1 0 1] " + c.entries,
                                "")});
            // The first object given to ColourDoc gets number 3 and the following ones count on
            // from there. The shading must come back null, and FailureOf hands over the code and
            // text that were reported on the way.
            const auto failure = FailureOf([&] { EXPECT_FALSE(ShadingOf(t, 3)); });
            EXPECT_EQ(PdfFourCCText(failure.code), "parm");
            EXPECT_NE(failure.text.find(c.text), std::string::npos) << failure.text;
        }
    }
}

TEST(MeshShading, RefusedDictionariesNameEveryLevel) {
    struct Case {
        std::string object;
        std::string text;
    };
    // The first case checks that each class level wraps the message of the level below it. The two
    // FreeForm cases edit the end of Decode: dropping one pair leaves 8 numbers where RGB needs 4
    // + 2 * 3 = 10, and the pair 1 0 has its minimum above its maximum. The last case has a
    // function whose Domain describes two inputs, while a mesh colour passes a single parameter.
    const std::vector<Case> cases = {
        {Stream("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerFlag 8 "
                "/Decode [0 1 0 1 0 1]",
                ""),
         "Invalid Coons Patch Shading Dictionary (error: Invalid Patch Shading Dictionary (error: "
         "Invalid Edge Based Mesh Shading Dictionary (error: Invalid Mesh Based Shading "
         "Dictionary (error: !( mShadingDict->FetchIntWithKey( \"BitsPerComponent\", "
         "mBitsPerComponent ) )))))"},
        {Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                "/Decode [0 1 0 1 0 1]",
                ""),
         "Invalid Lattice Gouraud Shading Dictionary (error: !( mShadingDict->FetchIntWithKey( "
         "\"VerticesPerRow\", mVerticesPerRow ) ))"},
        {FreeForm("").replace(FreeForm("").find("0 1 0 1 0 1]"), 12, "0 1 0 1]"),
         "size_t( n ) != mDecode.size()"},
        {FreeForm("").replace(FreeForm("").find("0 1 0 1 0 1]"), 12, "0 1 0 1 1 0]"),
         "!( mDecode[i] <= mDecode[i + 1] )"},
        {Stream("/ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] /Function << /FunctionType 2 /Domain [0 1 "
                "0 1] /N 1 >>",
                ""),
         "Invalid Mesh Based Shading Dictionary"},
    };
    for (const Case& c : cases) {
        ColourDoc t({c.object});
        const auto failure = FailureOf([&] { EXPECT_FALSE(ShadingOf(t, 3)); });
        EXPECT_EQ(PdfFourCCText(failure.code), "parm");
        EXPECT_NE(failure.text.find(c.text), std::string::npos) << failure.text;
    }
    // A Decode of 6 entries with a function, min = max accepted.
    ColourDoc t({Stream("/ShadingType 4 /ColorSpace /DeviceCMYK /BitsPerCoordinate 8 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 2 2 0 1] /Function << "
                        "/FunctionType 2 /Domain [0 1] /N 1 /C1 [0 0 0 1] >>",
                        "")});
    // With a function each vertex carries one parameter instead of four CMYK components, so Decode
    // needs 4 + 2 = 6 numbers and not 12. The pair 2 2 shows that the order test is "not greater
    // than", so a flat range is allowed.
    EXPECT_TRUE(ShadingOf(t, 3));
}

TEST(MeshShading, DecodingAndEncodingAtEveryDepth) {
    for (const int bits : {1, 2, 4, 8, 12, 16}) {
        ColourDoc t({Stream("/ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 2 "
                            "/BitsPerCoordinate 32 /BitsPerComponent " +
                                std::to_string(bits) + " /Decode [0 100 -50 50 0.2 0.6]",
                            "")});
        auto mesh = std::dynamic_pointer_cast<LPdfMeshBasedShading>(ShadingOf(t, 3));
        ASSERT_TRUE(mesh);
        // The largest raw value at this depth, which must decode to the upper end of its Decode
        // pair: 255 at 8 bits and 1 at 1 bit both give 0.6.
        const uint16_t top = uint16_t((1u << bits) - 1);
        PdfDoubles values;
        mesh->DecodeColor(PdfColor16{top, 0}, values);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_DOUBLE_EQ(values[0], 0.6) << bits;
        PdfColor16 raw;
        // Encoding scales 0 to 1 onto 0 to top and does not go through the 0.2 to 0.6 of Decode,
        // which would turn 0.5 into 0.75 of the range. It truncates, so 0.5 at 8 bits is 127 and
        // at 1 bit is 0. Values outside 0 to 1 are clamped; without that, 1.0001 at 16 bits would
        // run past 65535.
        mesh->EncodeColor(colourtest::Values({1.0, 0.5, 0.0, 1.0001, -0.1}), raw);
        EXPECT_EQ(raw, (PdfColor16{top, uint16_t(top / 2), 0, top, 0})) << bits;
    }
    for (const int bits : {8, 16, 24, 32}) {
        ColourDoc t({Stream("/ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 2 "
                            "/BitsPerComponent 8 /BitsPerCoordinate " +
                                std::to_string(bits) + " /Decode [0 100 -50 50 0 1]",
                            "")});
        auto mesh = std::dynamic_pointer_cast<LPdfMeshBasedShading>(ShadingOf(t, 3));
        ASSERT_TRUE(mesh);
        // The shift is done in 64 bits because at a depth of 32 a 32-bit shift would be undefined.
        // The result, 0xFFFFFFFF, still fits the raw type.
        const uint32_t top = uint32_t((uint64_t(1) << bits) - 1);
        double x = 0, y = 0;
        mesh->DecodeCoordinates(top, top / 2, x, y);
        EXPECT_DOUBLE_EQ(x, 100.0) << bits;
        // At 8 bits the raw y is 127, so this is -50 + 127 * 100 / 255, about -0.2. Multiplying in
        // double avoids the overflow that integer arithmetic would meet at 32 bits.
        EXPECT_DOUBLE_EQ(y, -50.0 + (top / 2) * 100.0 / top) << bits;
        uint32_t rx = 0, ry = 0;
        mesh->EncodeCoordinates(100.0, -50.0, rx, ry);
        EXPECT_EQ(rx, top);
        EXPECT_EQ(ry, 0u);
    }
}

TEST(MeshShading, VertexLayoutBoundsAndCutData) {
    // BitsPerFlag 2, coordinates 8, components 4, grey: 22 bits a vertex.
    const std::string data = Bits()
                                 .Put(2, 0)
                                 .Put(8, 10)
                                 .Put(8, 200)
                                 .Put(4, 3)
                                 .Put(2, 1)
                                 .Put(8, 250)
                                 .Put(8, 20)
                                 .Put(4, 15)
                                 .Put(2, 2)
                                 .Put(8, 255) // cut inside this vertex's y
                                 .Put(4, 15)
                                 .Data();
    ColourDoc t({Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                        "/BitsPerComponent 4 /BitsPerFlag 2 /Decode [0 255 0 510 0 1]",
                        data),
                 // Ends inside the last colour value of the second vertex.
                 Stream("/ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 2 "
                        "/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 255 0 1 0 1 "
                        "0 1]",
                        std::string("\x01\x02\xFF\x00\x00\x50\x60\xFF\xFF", 9)),
                 Stream("/ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 2 "
                        "/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 255 0 1]",
                        ""),
                 "<< /ShadingType 5 /ColorSpace /DeviceGray /VerticesPerRow 2 "
                 "/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 255 0 1] >>"});
    auto freeForm = std::dynamic_pointer_cast<LPdfFreeFormGouraudShading>(ShadingOf(t, 3));
    ASSERT_TRUE(freeForm);
    // The second vertex starts in the third byte at its seventh bit.
    auto stream = DataStream(data);
    LPdfBitReader reader(stream.get());
    SPdfMeshVertex vertex;
    ASSERT_TRUE(freeForm->ReadVertex(reader, vertex));
    // Vertices follow each other without padding. The second starts at bit 22; a reader that
    // skipped to the next byte would start at bit 24 and take part of x for the flag.
    ASSERT_TRUE(freeForm->ReadVertex(reader, vertex));
    EXPECT_EQ(vertex.mFlag, 1u);
    EXPECT_EQ(vertex.mX, 250u);
    EXPECT_EQ(vertex.mColor, PdfColor16{15});
    // Two vertices use 44 bits and the third would end at bit 66, but the data with its padding
    // has 64. The read fails although most of that vertex is present.
    EXPECT_FALSE(freeForm->ReadVertex(reader, vertex));
    // The y range is 0 to 510, so raw 200 and 20 become 400 and 40, giving a height of 360; x runs
    // from 10 to 250. The x of 255 in the incomplete vertex must not widen the box.
    EXPECT_EQ(BoundsOf(*freeForm), Rect2D(10, 40, 240, 360));

    // A vertex cut inside its last colour value is dropped.
    auto lattice = ShadingOf(t, 4);
    ASSERT_TRUE(lattice);
    // A vertex takes five bytes here and nine are stored, so one whole vertex remains, at (1, 2).
    // A box around a single point has zero width and height. The incomplete row of the lattice
    // does not make the bounds fail.
    EXPECT_EQ(BoundsOf(*lattice), Rect2D(1, 2, 0, 0));
    shadingtest::TestConverter converter(t, LPdfColorSpace::NewDeviceCMYK(&t.Doc()));
    lattice->ColorConvert(&converter, nullptr);
    EXPECT_EQ(converter.mConverted, 1);
    // Red becomes 0, 255, 255, 0 in CMYK, so the whole vertex grows from five bytes to six. The
    // four bytes of the cut vertex are not copied; left behind, they would be read with the new
    // six-byte layout.
    EXPECT_EQ(shadingtest::StreamBytes(t, 4), std::string("\x01\x02\x00\xFF\xFF\x00", 6));

    // No whole vertex: the zero-size box at the decoded raw (0, 0).
    auto empty = ShadingOf(t, 5);
    ASSERT_TRUE(empty);
    EXPECT_EQ(BoundsOf(*empty), Rect2D(0, 0, 0, 0));
    // Without stream data the bounds fail.
    auto noStream = ShadingOf(t, 6);
    ASSERT_TRUE(noStream);
    // The object is a plain dictionary, so building the shading succeeds and the failure comes
    // only when its vertex data is asked for.
    EXPECT_EQ(PdfFourCCText(FailureOf([&] { BoundsOf(*noStream); }).code), "pNul");
}

TEST(MeshShading, RgbToCmykRewritesVerticesQuietly) {
    const std::string data = Bits()
                                 .Put(8, 0)
                                 .Put(8, 10)
                                 .Put(8, 20)
                                 .Put(8, 255)
                                 .Put(8, 0)
                                 .Put(8, 51)
                                 .Put(8, 1)
                                 .Put(8, 30)
                                 .Put(8, 40)
                                 .Put(8, 0)
                                 .Put(8, 255)
                                 .Put(8, 255)
                                 .Data();
    ColourDoc t({FreeForm(data, "/Background [1 1 1]"), "/DeviceCMYK"});
    auto shading = ShadingOf(t, 3);
    ASSERT_TRUE(shading);
    // Object 4 is the target space. Since it is an indirect object, the dictionary can later be
    // checked for a reference to it instead of a name.
    shadingtest::TestConverter converter(t, t.Space(4));
    std::ostringstream log;
    testsupport::LogSinkGuard logSink(&log);
    shading->ColorConvert(&converter, nullptr);
    logSink.restore();
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(converter.mConverted, 3); // two vertices and the background
    // Flags and coordinates are carried over unchanged and only the colours are rewritten: 255, 0,
    // 51 becomes 0, 255, 204, 0. A vertex grows from 6 to 7 bytes, so the data could not be
    // overwritten in place without running over vertices still to be read.
    const std::string expected = Bits()
                                     .Put(8, 0)
                                     .Put(8, 10)
                                     .Put(8, 20)
                                     .Put(8, 0)
                                     .Put(8, 255)
                                     .Put(8, 204)
                                     .Put(8, 0)
                                     .Put(8, 1)
                                     .Put(8, 30)
                                     .Put(8, 40)
                                     .Put(8, 255)
                                     .Put(8, 0)
                                     .Put(8, 0)
                                     .Put(8, 0)
                                     .Data();
    EXPECT_EQ(shadingtest::StreamBytes(t, 3), expected);
    TPdfElement<LPdfDict> dict = t.Obj(3).getStream();
    SPdfObjRef ref;
    ASSERT_TRUE(dict->FetchRefWithKey("ColorSpace", ref));
    EXPECT_EQ(ref, SPdfObjRef(4, 0));
    auto mesh = std::static_pointer_cast<LPdfMeshBasedShading>(shading);
    // A fourth component needs a sixth pair, so Decode grows from 10 to 12 numbers. It is checked
    // both in the shading and in the dictionary, because the two must agree or a shading built
    // later from the same object would read the data differently.
    EXPECT_EQ(mesh->GetDecode(), colourtest::Values({0, 255, 0, 255, 0, 1, 0, 1, 0, 1, 0, 1}));
    TPdfElement<LPdfArray> decode;
    ASSERT_TRUE(dict->FetchArrayWithKey("Decode", decode));
    EXPECT_EQ(decode->GetCount(), 12);
    // Setting the same space again changes nothing.
    dict->SetIntWithKey("Marker", 1);
    shading->SetColorSpace(t.Space(4));
    EXPECT_EQ(dict->GetArrayWithKey("Decode")->GetCount(), 12);
}

TEST(MeshShading, PatchesShareEdgesAndRefuseUnknownFlags) {
    // Patch P with flag 0, then one with flag 2 that takes P's corners 6
    // to 9 and colours 2 and 3. Every control point sits on a corner of its
    // edge (straight edges); inner points of tensor patches lie far out and
    // do not count.
    auto patches = [](int inPoints, int inSecondFlag) {
        // Gives the corners distinct coordinates, so a wrong index shows up: corner 6 is (70, 26)
        // and corner 9 is (100, 29).
        auto corner = [](int inIndex) { return Point2D(10 + 10 * inIndex, 20 + inIndex); };
        // Indexed by control point: the points between two corners sit on the nearer one, so
        // points 1 and 2 lie on corners 0 and 3. This keeps the edges straight and the expected
        // box easy to work out.
        const int nearest[12] = {0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 0};
        Bits b;
        b.Put(8, 0);
        for (int i = 0; i < inPoints; ++i) {
            const Point2D p = i < 12 ? corner(nearest[i]) : Point2D(250, 0);
            b.Put(8, uint64_t(p.x)).Put(8, uint64_t(p.y));
        }
        for (int c = 0; c < 4; ++c)
            b.Put(8, 10 * c).Put(8, 0).Put(8, 0);
        // A record with a shared edge is shorter. It leaves out points 0 to 3 and colours 0 and 1,
        // so the loops below start at point 4 and write two colours instead of four.
        b.Put(8, uint64_t(inSecondFlag));
        // Own points 4 to 11: corners 6 and 9 at (5, 200); 4 and 10, 11 on
        // the corners they leave from.
        const Point2D own[8] = {corner(9), {5, 200}, {5, 200}, {5, 200},
                                {5, 200},  {5, 200}, {5, 200}, corner(6)};
        for (int i = 4; i < inPoints; ++i) {
            const Point2D p = i < 12 ? own[i - 4] : Point2D(250, 0);
            b.Put(8, uint64_t(p.x)).Put(8, uint64_t(p.y));
        }
        for (int c = 0; c < 2; ++c)
            b.Put(8, 200).Put(8, 0).Put(8, 0);
        return b.Data();
    };
    const std::string entries = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent "
                                "8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]";
    for (const int type : {6, 7}) {
        const int points = type == 6 ? 12 : 16;
        ColourDoc t(
            {Stream("/ShadingType " + std::to_string(type) + " " + entries, patches(points, 2)),
             Stream("/ShadingType " + std::to_string(type) + " " + entries, patches(points, 5))});
        auto shading = std::dynamic_pointer_cast<LPdfPatchShading>(ShadingOf(t, 3));
        ASSERT_TRUE(shading);
        auto stream = DataStream(patches(points, 2));
        LPdfBitReader reader(stream.get());
        SPdfMeshPatch patch;
        ASSERT_TRUE(shading->ReadPatch(reader, patch));
        // The same patch object is passed again, so it still holds P when the second record is
        // read. That record has no bytes for its first edge, and reading it by itself would leave
        // points 0 to 3 and two colours without a source.
        ASSERT_TRUE(shading->ReadPatch(reader, patch));
        EXPECT_EQ(patch.mFlag, 2u);
        EXPECT_EQ(patch.mPoints[0].mX, 70u);  // P's point 6
        EXPECT_EQ(patch.mPoints[3].mX, 100u); // P's point 9
        EXPECT_EQ(patch.mColors[0], (PdfColor16{20, 0, 0}));
        EXPECT_EQ(patch.mColors[1], (PdfColor16{30, 0, 0}));
        EXPECT_EQ(patch.mColors[2], (PdfColor16{200, 0, 0}));
        EXPECT_FALSE(shading->ReadPatch(reader, patch));
        // P reaches x = 100 and starts at y = 20; the second patch adds (5, 200). That gives 95 by
        // 180. If the inner tensor points at (250, 0) counted, type 7 would give a larger box than
        // type 6.
        EXPECT_EQ(BoundsOf(*shading), Rect2D(5, 20, 95, 180)) << type;

        shadingtest::TestConverter converter(t, LPdfColorSpace::NewDeviceCMYK(&t.Doc()));
        shading->ColorConvert(&converter, nullptr);
        // Four colours of P and the two that the second record stores. The two shared colours are
        // not converted again, since the record has no place to write them.
        EXPECT_EQ(converter.mConverted, 6);
        // A new shading built from the same object checks that the stored ColorSpace, Decode and
        // data fit together, and does not rely on what the converted shading still holds in
        // memory.
        auto reread = std::dynamic_pointer_cast<LPdfPatchShading>(ShadingOf(t, 3));
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->GetColorSpace()->GetCSComponentCount(), 4);
        auto data = DataStream(shadingtest::StreamBytes(t, 3));
        LPdfBitReader again(data.get());
        ASSERT_TRUE(reread->ReadPatch(again, patch));
        // The last colour of P was 30, 0, 0, so cyan is 255 - 30 = 225. Finding it at index 3 also
        // shows that the four-component colours before it were read at the right width.
        EXPECT_EQ(patch.mColors[3], (PdfColor16{225, 255, 255, 0}));
        ASSERT_TRUE(reread->ReadPatch(again, patch));
        EXPECT_EQ(patch.mColors[2], (PdfColor16{55, 255, 255, 0}));
        EXPECT_EQ(patch.mPoints[6].mX, 5u);
        // The rewritten data must end with the second patch: leftover bytes of the old layout
        // would be taken for a third one.
        EXPECT_FALSE(reread->ReadPatch(again, patch));

        // A flag above 3 is refused; the conversion leaves the data alone.
        auto refused = ShadingOf(t, 4);
        ASSERT_TRUE(refused);
        EXPECT_EQ(FailureOf([&] { BoundsOf(*refused); }).text, "inPatch.mFlag > 3");
        const std::string before = shadingtest::StreamBytes(t, 4);
        // The first patch of this data is valid, so the failure comes when part of the conversion
        // is already done. The comparison below therefore shows that no half-converted result
        // replaces the data.
        EXPECT_EQ(FailureOf([&] { refused->ColorConvert(&converter, nullptr); }).text,
                  "inPatch.mFlag > 3");
        EXPECT_EQ(shadingtest::StreamBytes(t, 4), before);
    }
}

TEST(MeshShading, PatchBoundsFollowCurvedEdges) {
    // Corners (10, 10), (10, 90), (90, 90), (90, 10); the edge from the
    // second corner to the third bulges up to y = 120.
    Bits b;
    b.Put(8, 0);
    // The points run round the outline, each edge having two control points between its corners.
    // The edge that starts at (10, 90) has them at (30, 130) and (70, 130).
    const int points[12][2] = {{10, 10}, {10, 10}, {10, 90}, {10, 90}, {30, 130}, {70, 130},
                               {90, 90}, {90, 90}, {90, 10}, {90, 10}, {10, 10},  {10, 10}};
    for (const auto& p : points)
        b.Put(8, uint64_t(p[0])).Put(8, uint64_t(p[1]));
    // Four grey colours of 8 bits each, written as one 32-bit zero. Without them the record would
    // be incomplete and would not count towards the bounds.
    b.Put(32, 0);
    ColourDoc t({Stream("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                        b.Data())});
    auto shading = ShadingOf(t, 3);
    ASSERT_TRUE(shading);
    const Rect2D bounds = BoundsOf(*shading);
    EXPECT_DOUBLE_EQ(bounds.x, 10);
    EXPECT_DOUBLE_EQ(bounds.y, 10);
    EXPECT_DOUBLE_EQ(bounds.width, 80);
    // At the middle of the curved edge y is (90 + 3 * 130 + 3 * 130 + 90) / 8 = 120, so the height
    // is 120 - 10 = 110. A box drawn round the control points would reach 130 and give 120.
    EXPECT_DOUBLE_EQ(bounds.height, 110);
}

TEST(MeshShading, FailedConversionKeepsDataAndSpace) {
    // A converter that reports failure for each colour by returning false, without raising
    // anything itself. How that failure reaches the caller is then up to the shading.
    class Refusing : public shadingtest::TestConverter {
      public:
        using TestConverter::TestConverter;
        bool ConvertColorValues(const std::shared_ptr<LPdfColorConvData>&, const PdfDoubles&,
                                PdfDoubles&) override {
            return false;
        }
    };
    const std::string data = Bits().Put(8, 0).Put(8, 1).Put(8, 2).Put(24, 0xFF0000).Data();
    for (const bool refuseThrow : {false, true}) {
        ColourDoc t({FreeForm(data), "/DeviceCMYK"});
        auto shading = ShadingOf(t, 3);
        ASSERT_TRUE(shading);
        Refusing converter(t, t.Space(4));
        const auto failure = FailureOf([&] {
            // While this object lives, failures are not raised as exceptions. It is created inside
            // the lambda so that it covers the conversion and is gone before the next round, which
            // means the conversion must also stop on a returned error and not just on a throw.
            std::unique_ptr<StPdfThrowRefused> refuse;
            if (refuseThrow)
                refuse = std::make_unique<StPdfThrowRefused>();
            shading->ColorConvert(&converter, nullptr);
        });
        EXPECT_EQ(failure.code != 0, !refuseThrow);
        EXPECT_EQ(shadingtest::StreamBytes(t, 3), data);
        // The space is checked in the shading and then in the dictionary. If either had moved to
        // CMYK while the data stayed RGB, the vertices would be read with the wrong size.
        EXPECT_EQ(shading->GetColorSpace()->GetCSType(), kColorSpace_DeviceRGB);
        std::string name;
        EXPECT_TRUE(t.Obj(3).getStream()->FetchNameWithKey("ColorSpace", name));
        EXPECT_EQ(name, "DeviceRGB");
    }
}

// The converted data replaces the old only when all of it is written: a
// write that fails part-way, raised or only logged, leaves the data, the
// colour space and the Decode array as they were, and the conversion is
// not reported as done.
TEST(MeshShading, FailedWriteKeepsDataAndSpace) {
    // Stream data whose writes fail once one has gone through.
    class FailingWrites : public LPdfPDFStream {
      public:
        // Fills the stream through the normal write path and sets the limit afterwards, so the
        // fill itself is not what fails.
        FailingWrites(LPdfDocServices* inDoc, LPdfDict* inDict, const std::string& inData)
            : LPdfPDFStream(inDoc, inDict, false) {
            Open(kModeRead | kModeWrite | kModeReplace);
            WriteBlock(inData.data(), int64_t(inData.size()));
            Open(kModeRead);
            mWritesLeft = 1;
        }
        int Write(const void* inBytes, int64_t& ioLength) override {
            // The counter is tested before it is lowered: with 1 left, the first call passes and
            // the second finds 0 and fails. It goes on falling below zero, so later writes fail as
            // well.
            if (mWritesLeft-- <= 0) {
                ioLength = 0;
                return -1;
            }
            return LPdfPDFStream::Write(inBytes, ioLength);
        }
        // This initial value is in place before the constructor body runs, so writes made during
        // the fill already draw on it. The constructor then lowers it to 1 for the test proper.
        int mWritesLeft = 2;
    };
    // More vertices than one piece of the copy holds.
    Bits bits;
    for (int i = 0; i < 4000; ++i)
        bits.Put(8, 0).Put(8, i % 256).Put(8, 2).Put(24, 0xFF0000);
    const std::string data = bits.Data();
    // The 4000 vertices of 6 bytes make 24000 bytes. If they fitted into one piece, the single
    // permitted write could carry the whole copy and no failure would occur.
    ASSERT_GT(int64_t(data.size()), LPdfPDFStream::kDecodePiece);
    for (const bool refuseThrow : {false, true}) {
        SCOPED_TRACE(refuseThrow ? "throw refused" : "throw allowed");
        ColourDoc t({FreeForm(""), "/DeviceCMYK"});
        TPdfElement<LPdfDict> dict = t.Obj(3).getStream();
        auto stream = std::make_shared<FailingWrites>(dict->GetDocServices(), dict.get(), data);
        // The stream has to be in the dictionary before the shading is built and converted. The
        // local pointer is kept so that the same stream can be read back afterwards.
        dict->SetStream(stream);
        auto shading = ShadingOf(t, 3);
        ASSERT_TRUE(shading);
        shadingtest::TestConverter converter(t, t.Space(4));
        testsupport::LogSinkGuard logSink(nullptr);
        const auto failure = FailureOf([&] {
            std::unique_ptr<StPdfThrowRefused> refuse;
            if (refuseThrow)
                refuse = std::make_unique<StPdfThrowRefused>();
            shading->ColorConvert(&converter, nullptr);
        });
        logSink.restore();
        EXPECT_EQ(failure.code != 0, !refuseThrow);
        stream->Open(LPdfPDFStream::kModeRead);
        const std::string after = stream->GetDecodedBytes();
        EXPECT_EQ(after.size(), data.size());
        // The size alone would not show a first piece that had been overwritten with converted
        // vertices, so the bytes are compared too.
        EXPECT_TRUE(after == data);
        EXPECT_EQ(shading->GetColorSpace()->GetCSType(), kColorSpace_DeviceRGB);
        std::string name;
        EXPECT_TRUE(dict->FetchNameWithKey("ColorSpace", name));
        EXPECT_EQ(name, "DeviceRGB");
        // Ten numbers belong to RGB. Twelve would mean that the pair for a fourth component had
        // been added although the old data stayed.
        EXPECT_EQ(dict->GetArrayWithKey("Decode")->GetCount(), 10);
    }
}

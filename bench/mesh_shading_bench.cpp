// Mesh shading speed: the bounds pass and the conversion pass (RGB to
// CMYK, the data rewritten) over a free-form mesh of 100 000 vertices with
// 16-bit coordinates and 8-bit components, and over a Coons mesh of 10 000
// patches sharing edges. Throughput is given in bytes of mesh data.
#include "../fuzz/colour_fuzz_doc.h"
#include "../fuzz/shading_fuzz_converter.h"
#include "Element/LPdfDict.h"
#include "Resource/Shadings/LPdfShading.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Big-endian packing of values of whole bytes.
void Put(std::string& ioData, uint32_t inValue, int inBytes) {
    // The highest byte goes first, so 0x1234 in two bytes gives 0x12, 0x34. Bits above inBytes are
    // dropped: 300 in one byte is stored as 44, which the generators below rely on to wrap.
    for (int i = inBytes - 1; i >= 0; --i)
        ioData.push_back(char((inValue >> (8 * i)) & 0xFF));
}

std::string FreeFormData() {
    std::string data;
    for (uint32_t i = 0; i < 100000; ++i) {
        // The first three vertices (flag 0) start a triangle; each later one (flag 1) extends it
        // over the last edge, giving 99 998 triangles at 8 bytes a vertex.
        Put(data, i < 3 ? 0 : 1, 1);
        Put(data, (i * 7919) & 0xFFFF, 2);
        Put(data, (i * 104729) & 0xFFFF, 2);
        Put(data, i * 3, 1);
        Put(data, i * 5, 1);
        Put(data, i * 11, 1);
    }
    return data;
}

std::string CoonsData() {
    std::string data;
    for (uint32_t i = 0; i < 10000; ++i) {
        const bool first = i == 0;
        // Flag 2 takes one edge from the previous patch, so its four points and two colours must
        // be left out: 61 bytes for the first patch, 39 for each later one.
        Put(data, first ? 0 : 2, 1);
        for (int p = first ? 0 : 4; p < 12; ++p) {
            Put(data, (i * 131 + uint32_t(p) * 17) & 0xFFFF, 2);
            Put(data, (i * 71 + uint32_t(p) * 29) & 0xFFFF, 2);
        }
        for (int c = first ? 0 : 2; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                Put(data, i + uint32_t(c * 3 + k), 1);
    }
    return data;
}

struct MeshDoc {
    // The separating zero byte is built with a counted constructor, since a "\0" literal would
    // append nothing. Decode spreads coordinates over 0 to 1000.
    explicit MeshDoc(int inType, const std::string& inData)
        : size(int64_t(inData.size())),
          doc(colourfuzz::OpenObjects(
              {"/ShadingType " + std::to_string(inType) +
               " /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
               "/BitsPerFlag 8 /Decode [0 1000 0 1000 0 1 0 1 0 1]" +
               std::string(1, '\0') + inData})) {}

    std::shared_ptr<LPdfShading> Shading() {
        StPdfElement element;
        doc->FetchElement(2, 0, element);
        return LPdfShading::NewShading(element);
    }

    // Bytes of mesh data alone, without the dictionary text.
    int64_t size;
    std::shared_ptr<LPdfPDFDoc> doc;
};

// Document and shading are made once, before the loop, so only the bounds pass is timed.
void Bounds(benchmark::State& state, int inType, const std::string& inData) {
    MeshDoc m(inType, inData);
    auto shading = m.Shading();
    for (auto _ : state) {
        Rect2D bounds(0, 0, 0, 0);
        tsu::Matrix2D matrix;
        shading->GetShadingBounds(bounds, matrix);
        benchmark::DoNotOptimize(bounds.width);
    }
    state.SetBytesProcessed(state.iterations() * m.size);
}

void Convert(benchmark::State& state, int inType, const std::string& inData) {
    for (auto _ : state) {
        // Conversion rewrites the data, so each iteration needs a fresh RGB mesh, built with the
        // clock stopped.
        state.PauseTiming();
        MeshDoc m(inType, inData);
        auto shading = m.Shading();
        // The converter holds a plain pointer into m, so it is declared after m and destroyed
        // before it.
        shadingfuzz::Converter converter(m.doc.get(), nullptr);
        state.ResumeTiming();
        shading->ColorConvert(&converter, nullptr);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(inData.size()));
}

void BM_FreeFormBounds(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; the
    // static builds the data only once.
    static const std::string data = FreeFormData();
    Bounds(state, 4, data);
}
void BM_FreeFormConvert(benchmark::State& state) {
    static const std::string data = FreeFormData();
    Convert(state, 4, data);
}
void BM_CoonsBounds(benchmark::State& state) {
    static const std::string data = CoonsData();
    Bounds(state, 6, data);
}
void BM_CoonsConvert(benchmark::State& state) {
    static const std::string data = CoonsData();
    Convert(state, 6, data);
}

} // namespace

BENCHMARK(BM_FreeFormBounds);
BENCHMARK(BM_FreeFormConvert);
BENCHMARK(BM_CoonsBounds);
BENCHMARK(BM_CoonsConvert);

int main(int argc, char** argv) {
    colourfuzz::SilenceLog();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

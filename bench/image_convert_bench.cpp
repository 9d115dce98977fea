// Image colour conversion throughput: a one-page document whose page paints
// a large 8-bit RGB image is converted to CMYK by the document converter
// (ICC converter, Ghostscript's default RGB and CMYK profiles), and the same
// file by Ghostscript's pdfwrite with ColorConversionStrategy=CMYK, in the
// same run. Prints megapixels per second of both and their ratio. The
// Ghostscript time covers its whole run (start, parse, write); ours covers
// opening, converting and saving the document, so both include the
// encoding of the converted image.
#include "../fuzz/colour_fuzz_doc.h"
#include "Resource/Color/Color_Converter/LPdfColorOutputManager.h"
#include "Resource/Color/Color_Converter/LPdfICCColorConverter.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "run_program.h"
#include "utils/file/UFileSpecCore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 4000 × 3000 pixels: a 12-megapixel photograph.
constexpr int64_t kWidth = 4000;
// The same 4:3 shape as the 400 by 300 page the image is painted on, so each point takes ten
// pixels along both axes; changing one side alone would stretch the image.
constexpr int64_t kHeight = 3000;

// Answers the converter's selection questions so that nothing is left out: each colour space it
// asks about is wanted, and no image or object counts as listed.
class BenchConverter : public LPdfICCColorConverter {
  public:
    using LPdfICCColorConverter::LPdfICCColorConverter;
    bool WantColorConversion(const std::shared_ptr<LPdfColorSpace>&, SPdfContext*,
                             int32_t) override {
        return true;
    }
    bool IsListedImage(int32_t) override { return false; }
    bool IsListedObject(int32_t) override { return false; }
    bool HasListedObjects() override { return false; }
};

// Smooth gradients with some texture, so the colour engine meets many
// distinct colours.
std::string ImageSamples() {
    // Three bytes per pixel, 36,000,000 in all; the loops below fill exactly this many, row by
    // row.
    std::string samples(size_t(kWidth * kHeight * 3), '\0');
    size_t at = 0;
    for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x) {
            // The low bits of y add the texture, and the mask wraps sums past 255: x = 3999 and y
            // = 7 give 254 + 7 = 261, stored as 5.
            samples[at++] = char((x * 255 / kWidth + (y & 7)) & 255);
            samples[at++] = char((y * 255 / kHeight + (x & 3)) & 255);
            // Stays within a byte without the mask: the largest x + y is 6998, which gives 254.
            samples[at++] = char(((x + y) * 255 / (kWidth + kHeight)) & 255);
        }
    return samples;
}

// Builds the PDF in memory. An object's number is its place in the list plus one, so the
// references 2 0 R to 5 0 R hold only while the order stays as it is.
std::string MakeFile() {
    const std::string samples = ImageSamples();
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R"
        " /Resources << /XObject << /Im1 5 0 R >> >> >>",
        "<< /Length 26 >>\nstream\nq 400 0 0 300 0 0 cm /Im1 Do Q\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
            std::to_string(kHeight) + " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Length " +
            std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, because the cross-reference table must point at the
        // start of "N 0 obj".
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // One entry more than there are objects, since entry 0 is the head of the free list: five
    // objects give "0 6".
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space,
        // the letter and a two-byte line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Returns the wall time in seconds, or -1 when the document cannot be opened or saved; main
// therefore tests for a value above 0 before dividing by it.
double OurSeconds(const std::string& inPath, const std::string& inOut) {
    const auto start = std::chrono::steady_clock::now();
    auto doc = std::make_shared<LPdfPDFDoc>();
    if (!doc->OpenDoc(UFileSpecCore(inPath.c_str())))
        return -1;
    BenchConverter converter(doc.get());
    // Despite the class name, the target handed over here is DeviceCMYK with a CMYK profile.
    // Target, source profile and intent are all set before ConvertDocument runs.
    converter.SetColorOutputManager(std::make_shared<LPdfICCGrayColorOutputManager>(
        doc.get(), LPdfColorSpace::NewDeviceCMYK(doc.get()),
        UICCUtils::CreateProfileFromFile("/usr/share/color/icc/ghostscript/default_cmyk.icc")));
    converter.SetRGBSourceProfile(
        UICCUtils::CreateProfileFromFile("/usr/share/color/icc/ghostscript/default_rgb.icc"));
    converter.SetGlobalConversionRenderingIntent(UICCUtils::kRenderingIntent_RelativeColorimetric);
    converter.ConvertDocument();
    if (!doc->SavePDFDocAs(UFileSpecCore(inOut.c_str())))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    colourfuzz::SilenceLog();
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/image_convert_benchXXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string dir = folder;
    const std::string in = dir + "/rgb.pdf";
    {
        // The inner block closes the stream, so the whole file is written out before the timed run
        // opens it.
        std::ofstream file(in, std::ios::binary);
        file << MakeFile();
    }
    const double megapixels = double(kWidth * kHeight) / 1e6;
    const double ours = OurSeconds(in, dir + "/ours.pdf");
    std::printf("image RGB -> CMYK, %.1f MP: ours %.3f s (%.1f MP/s)\n", megapixels, ours,
                ours > 0 ? megapixels / ours : 0.0);
    if (pdfroundtrip::IsProgramInstalled("gs")) {
        // Lossless Flate without downsampling keeps all 12 megapixels in the output; automatic
        // filter choice is switched off so that the named filter takes effect.
        const auto gs = pdfroundtrip::RunProgram(
            {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
             "-sColorConversionStrategy=CMYK", "-dProcessColorModel=/DeviceCMYK",
             "-dAutoFilterColorImages=false", "-sColorImageFilter=FlateEncode",
             "-dDownsampleColorImages=false", "-sOutputFile=" + dir + "/gs.pdf", in});
        if (gs.exitCode == 0 && gs.seconds > 0 && ours > 0) {
            // The megapixels cancel out, so the throughput ratio is the inverse of the time ratio:
            // 3 s for gs against 1.5 s for ours prints 2.00.
            std::printf("gs pdfwrite CMYK: %.3f s (%.1f MP/s); ours / gs throughput: %.2f\n",
                        gs.seconds, megapixels / gs.seconds, gs.seconds / ours);
        } else {
            std::printf("gs pdfwrite failed: %s\n", gs.output.c_str());
        }
    } else {
        std::printf("gs is not installed: no comparison\n");
    }
    // A file that was not made, such as gs.pdf without gs, just fails to be removed. The files go
    // first because rmdir only removes an empty folder.
    for (const char* name : {"/rgb.pdf", "/ours.pdf", "/gs.pdf"})
        std::remove((dir + name).c_str());
    rmdir(folder);
    return 0;
}

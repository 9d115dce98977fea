// Image XObjects made in the test: a page that draws them, walked with a
// handler set that keeps the images it is handed.
#pragma once

#include "Resource/XObjects/LPdfImage.h"
#include "page_walk_fixture.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace imagetest {

inline constexpr const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

class ImageCatcher : public PageAnalysisHandlers {
  public:
    using PageAnalysisHandlers::PageAnalysisHandlers;
    void AnalyseImageItem(const std::string&, const std::shared_ptr<LPdfImage>& inImage,
                          FM::GraphicState&) override {
        images.push_back(inImage);
    }
    std::vector<std::shared_ptr<LPdfImage>> images;
};

// An image XObject: its dictionary entries (without Length) and samples.
struct ImageSpec {
    std::string entries;
    std::string samples;
};

// A one-page file drawing each image once (Im0, Im1 ...) at 72 x 72 points;
// inExtra objects follow the images.
inline std::string ImagesFile(const std::vector<ImageSpec>& inImages,
                              const std::vector<std::string>& inExtra = {}) {
    std::string content, names;
    std::vector<std::string> objects;
    for (size_t i = 0; i < inImages.size(); ++i) {
        const std::string name = "/Im" + std::to_string(i);
        content += "q 72 0 0 72 0 0 cm " + name + " Do Q\n";
        names += name + " " + std::to_string(4 + i) + " 0 R ";
        objects.push_back(analysetest::StreamObject(
            "/Type /XObject /Subtype /Image " + inImages[i].entries, inImages[i].samples));
    }
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    return walktest::PagesFile(content, "/XObject << " + names + ">>", objects);
}

// The images of page 0 of a file, in drawing order.
class Images {
  public:
    explicit Images(const std::string& inFile) : run(inFile) {
        catcher = std::make_unique<ImageCatcher>(run.context, 0, run.structure);
        walked = run.WalkWith(0, *catcher);
    }
    LPdfImage* operator[](size_t inIndex) const {
        return inIndex < catcher->images.size() ? catcher->images[inIndex].get() : nullptr;
    }

    walktest::Run run;
    std::unique_ptr<ImageCatcher> catcher;
    bool walked = false;
};

// The bytes of a file; empty when it cannot be read (the test then fails).
inline std::string FileBytes(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace imagetest

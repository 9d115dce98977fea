// Comparing Ghostscript CMYK renders in the tests: pamcmyk32 files read
// frame by frame (one frame per page), their mean ΔE through a CMYK profile,
// and a content's whitespace-separated tokens.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace cmykpam {

struct Pam {
    int64_t width = 0;
    int64_t height = 0; // of all frames together
    std::string pixels; // 4 bytes a pixel, frames one after the other
};

// The frames of a pamcmyk32 file, each a header up to ENDHDR and WIDTH x
// HEIGHT x 4 bytes; reading stops at the first frame that is cut short.
inline Pam ReadPam(const std::string& inBytes) {
    Pam pam;
    size_t at = 0;
    while (at < inBytes.size()) {
        const size_t end = inBytes.find("ENDHDR\n", at);
        if (end == std::string::npos)
            break;
        std::istringstream header(inBytes.substr(at, end - at));
        int64_t width = 0, height = 0;
        for (std::string key; header >> key;) {
            if (key == "WIDTH")
                header >> width;
            else if (key == "HEIGHT")
                header >> height;
        }
        at = end + 7;
        if (width <= 0 || height <= 0 ||
            uint64_t(inBytes.size() - at) / 4 / uint64_t(width) < uint64_t(height))
            break;
        const size_t size = size_t(width * height * 4);
        pam.width = width;
        pam.height += height;
        pam.pixels.append(inBytes, at, size);
        at += size;
    }
    return pam;
}

// Mean ΔE (CIE76) of two renders, their pixels taken to Lab through the
// CMYK profile (relative colorimetric).
inline double MeanDeltaE(const char* inCMYKProfile, const Pam& inA, const Pam& inB) {
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(inCMYKProfile, "r");
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(cmyk, TYPE_CMYK_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const size_t pixels = std::min(inA.pixels.size(), inB.pixels.size()) / 4;
    std::vector<cmsCIELab> a(pixels), b(pixels);
    cmsDoTransform(toLab, inA.pixels.data(), a.data(), cmsUInt32Number(pixels));
    cmsDoTransform(toLab, inB.pixels.data(), b.data(), cmsUInt32Number(pixels));
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(cmyk);
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i)
        sum += cmsDeltaE(&a[i], &b[i]);
    return pixels > 0 ? sum / double(pixels) : 0.0;
}

// The whitespace-separated tokens of a content.
inline std::vector<std::string> Tokens(const std::string& inContent) {
    std::vector<std::string> tokens;
    std::istringstream in(inContent);
    for (std::string t; in >> t;)
        tokens.push_back(t);
    return tokens;
}

} // namespace cmykpam

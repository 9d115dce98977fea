// The generated advertisement pages of the separation and ink-check
// benchmarks: A4 pages with a photo-like RGB image, headline and body text,
// a spot-colour band and a half-transparent panel, written as PostScript and
// turned into a PDF by Ghostscript's pdfwrite.
#pragma once

#include "child_timing.h"

#include <fstream>
#include <string>

namespace adpages {

// Page inPage (0-based) of the advertisement, as PostScript.
inline std::string AdPage(int inPage) {
    return "<< /PageSize [595 842] >> setpagedevice\n"
           "gsave 40 400 translate 515 400 scale\n"
           "256 256 8 [256 0 0 256 0 0]\n"
           "{ /s 768 string def 0 1 767 { /i exch def s i i 7 mul " +
           std::to_string(inPage * 13) +
           " add i 3 idiv 5 mul add 255 and put } for s } false 3 colorimage grestore\n"
           "[/Separation (Kestrel Blue) /DeviceCMYK {dup 0.7 mul exch 0 exch 0.1 mul 0}]"
           " setcolorspace 1 setcolor 0 0 595 80 rectfill\n"
           "0.6 .setfillconstantalpha 0 0.8 0.9 0 setcmykcolor 300 300 250 200 rectfill\n"
           "1 .setfillconstantalpha\n"
           "/Helvetica-Bold findfont 48 scalefont setfont 0 0 0 1 setcmykcolor\n"
           "40 330 moveto (Summer Sale " +
           std::to_string(inPage + 1) +
           ") show\n"
           "/Helvetica findfont 10 scalefont setfont\n"
           "0 1 20 { /i exch def 40 300 i 12 mul sub moveto "
           "(Quality goods at honest prices, delivered to your door within two days.) show } for\n"
           "showpage\n";
}

// Writes inFolder/inName.pdf with inPages advertisement pages; false when
// Ghostscript failed.
inline bool MakeAdPdf(const std::string& inFolder, const std::string& inName, int inPages,
                      std::string& outPdf) {
    const std::string ps = inFolder + "/" + inName + ".ps";
    std::ofstream out(ps);
    out << "%!PS\n";
    for (int i = 0; i < inPages; ++i)
        out << AdPage(i);
    out.close();
    if (!out)
        return false;
    outPdf = inFolder + "/" + inName + ".pdf";
    return benchchild::Run({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                            "-dALLOWPSTRANSPARENCY", "-sDEVICE=pdfwrite", "-sOutputFile=" + outPdf,
                            ps},
                           1)
        .ok;
}

} // namespace adpages

#include "APDFLAPI/PageMarks.h"

#include "Document/LPdfPage.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/FMPDFObject.h"
#include "utils/log/Logger.h"

#include <exception>

namespace apdfl {

FixedRect rectFromOriginAndSize(double inX, double inY, double inWidth, double inHeight) {
    auto fixed = [](double inValue) { return int32_t(inValue * 65536.0); };
    FixedRect rect;
    rect.left = fixed(inX);
    rect.bottom = fixed(inY);
    rect.right = fixed(inX + inWidth);
    rect.top = fixed(inY + inHeight);
    return rect;
}

bool addCropMarks(LPdfPage& ioPage, const FixedRect& inRect, double inLength) {
    const double length = int32_t(inLength * 65536.0) / 65536.0;
    const double left = inRect.left / 65536.0, right = inRect.right / 65536.0;
    const double top = inRect.top / 65536.0, bottom = inRect.bottom / 65536.0;
    try {
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(ioPage, commands);
        commands.AppendMissingQ();
        commands.InsertCommand(0, "q");
        commands.AddCommand("Q");
        commands.AddCommand("q");
        const auto number = [](double inValue) { return FM::PDFNumber::NewReal(inValue); };
        commands.AddCommandWithObjects("RG", {number(0), number(0), number(0)});
        commands.AddCommandWithObjects("rg", {number(1), number(1), number(1)});
        commands.AddCommandWithNumber("w", 0);
        commands.AddCommandWithNumber("M", 10);
        commands.AddCommandWithNumber("i", 1);
        const double corners[4][6] = {
            {left - length, top, left, top, left, top + length},
            {right + length, top, right, top, right, top + length},
            {right + length, bottom, right, bottom, right, bottom - length},
            {left - length, bottom, left, bottom, left, bottom - length},
        };
        for (const auto& c : corners) {
            commands.AddCommandWithTwoNumbers("m", c[0], c[1]);
            commands.AddCommandWithTwoNumbers("l", c[2], c[3]);
            commands.AddCommandWithTwoNumbers("l", c[4], c[5]);
        }
        commands.AddCommand("S");
        commands.AddCommand("Q");
        FM::SetPageCommandStream(ioPage, commands);
        return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("addCropMarks").put_cstr(e.what());
        return false;
    }
}

} // namespace apdfl

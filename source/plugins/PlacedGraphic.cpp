/*
 * Opens the graphic behind a placed item and passes the descriptor to the header probe chosen by
 * the item's "gformat" text, which gets the item to fill in. An item whose path cannot be opened
 * is left as it was.
 */
#include "plugins/PlacedGraphic.h"

#include "plugins/FdStream.h"
#include "plugins/FillPluginReport.h"
#include "plugins/PlacedItemFields.h"
#include "utils/file/FileTree.h"

#include <unistd.h>

using namespace placeditem;

namespace FillPluginReport {

int openPlacedGraphic(const umessage& item) {
    const std::string file = item.string_value("file").str();
    if (file.empty() || file[0] != '/')
        return -1;
    return tsu::file::open_regular_file(file.c_str());
}

void HandlePlacedGraphic(umessage& item) {
    const int fd = openPlacedGraphic(item);
    if (fd < 0)
        return;
    probeOpenGraphic(fd, item);
}

void probeOpenGraphic(int fd, umessage& item) {
    const std::string file = item.string_value("file").str();
    const ustring format = item.string_value("gformat");
    if (format == "TIFF") {
        probeTiff(fd, file, item);
    } else if (format == "JPEG") {
        // Once fdopen succeeds the stream owns the descriptor, so the fclose below closes both.
        // When it fails the descriptor is still open and has to be closed by hand.
        std::FILE* stream = ::fdopen(fd, "rb");
        if (!stream) {
            ::close(fd);
            return;
        }
        probeJpeg(stream, item);
        std::fclose(stream);
    } else if (format == "BMP" || format == "PSD" || format == "EPS" || format == "SCT") {
        FdStream in(fd);
        if (format == "BMP")
            probeBmp(in, item);
        else if (format == "PSD")
            probePsd(in, item);
        else if (format == "EPS")
            probeEps(in, item);
        else
            probeSct(in, item);
    } else {
        ::close(fd);
        // No probe runs for these: fixed bits are merged into "knowables", and an unlisted format
        // leaves the item unchanged.
        if (format == "PDF")
            addKnowables(item, 1);
        else if (format == "PICT")
            addKnowables(item, 19);
    }
}

} // namespace FillPluginReport

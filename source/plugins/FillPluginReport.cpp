/*
 * Turns the plug-in's key stream into a report message. An outer record lists pages, each with its
 * number and a record of items; items of a known kind are appended to one structure, and placed
 * ones pass through a GraphicProbes shared by the whole report. Each record entered is left again,
 * so that the next read starts at the right level. The structure joins the report only after the
 * last page, so an error midway leaves nothing partial.
 */
#include "plugins/FillPluginReport.h"

#include "plugins/GraphicProbes.h"
#include "plugins/KeyStream.h"
#include "plugins/PlacedItemFields.h"
#include "utils/log/Logger.h"

#include <istream>

namespace {

using placeditem::setResolution;
using placeditem::setSize;
using umessage_details::type_bool;
using umessage_details::type_double;
using umessage_details::type_int;
using umessage_details::type_string;

void readItem(UKeyInStream& in, std::int32_t page, umessage& structure, GraphicProbes& probes) {
    std::int32_t kind = -1;
    in.selectKey(1110).readInt(kind);
    const char* type = kind == 10 ? "txt" : kind == 20 ? "vec" : kind == 210 ? "placed" : nullptr;
    // Other kinds are dropped here, before a record has been entered that would have to be left.
    if (!type)
        return;
    umessage item;
    item.add_string("type", type);
    item.append<int>("page", type_int, page);
    // Starts as the identity, so values missing from a short array keep their defaults.
    double m[6] = {1, 0, 0, 1, 0, 0};
    in.enterArray(1111);
    for (double& value : m) {
        if (!in.indexRecordFields())
            break;
        in.readDouble(value);
    }
    in.leaveRecord();
    double sx = 1, sy = 1;
    in.selectKey(1112).readDouble(sx);
    in.selectKey(1113).readDouble(sy);
    if (sx != 1 || sy != 1) {
        // The scale acts on the item's own axes, so the offsets m[4] and m[5] stay: the identity
        // with offsets 10 and 20 and scales 2 and 3 becomes 2 0 0 3 10 20.
        m[0] *= sx;
        m[1] *= sx;
        m[2] *= sy;
        m[3] *= sy;
    }
    umessage matrix;
    for (double value : m)
        matrix.append<double>("v", type_double, value);
    item.add_message_copy("m", matrix);
    in.enterRecord(1114);
    while (in.indexRecordFields()) {
        ustring problem;
        in.selectKey(10).readString(problem);
        if (!problem.empty())
            item.append<ustring>("problems", type_string, problem);
    }
    in.leaveRecord();
    if (kind == 210) {
        bool raster = false, colourManaged = false;
        std::int32_t knowables = 0;
        ustring file, format, iccPath;
        in.selectKey(1560).readBool(raster);
        in.selectKey(1562).readBool(colourManaged);
        in.selectKey(1564).readInt(knowables);
        in.selectKey(1570).readString(file);
        in.selectKey(1561).readString(format);
        in.selectKey(570).readString(iccPath);
        item.add_string("gformat", format);
        item.append<bool>("raster", type_bool, raster);
        item.append<bool>("PSCMUsed", type_bool, colourManaged);
        item.append<int>("knowables", type_int, knowables);
        item.add_string("file", file);
        item.add_string("iccPath", iccPath);
        // Zeros go in before the probe, so a graphic that cannot be opened still has both fields.
        setSize(item, 0, 0);
        setResolution(item, 0, 0);
        // A graphic that cannot be read keeps the plug-in's values; the
        // rest of the report stands.
        umessage probed = item;
        try {
            probes.complete(probed);
            item = std::move(probed);
        } catch (const std::exception& e) {
            TS_LOG_WARN("fillPluginReport") << "placed graphic " << file << ": " << e.what();
        }
    }
    structure.append_message_copy("pageItems", item);
}

} // namespace

void fillPluginReport(std::istream& stream, umessage& report) {
    // Cleared before the stream is tested, so a bad stream does not leave an earlier report
    // standing.
    report.clear();
    if (!stream)
        return;
    try {
        UKeyInStream in(stream);
        in.enterRecord(10);
        umessage structure;
        GraphicProbes probes;
        while (in.indexRecordFields()) {
            std::int32_t page = 0;
            in.selectKey(120).readInt(page);
            in.enterRecord(140);
            while (in.indexRecordFields())
                readItem(in, page, structure, probes);
            in.leaveRecord();
        }
        in.leaveRecord();
        report.add_message_copy("structure", structure);
    } catch (const std::exception& e) {
        TS_LOG_WARN("fillPluginReport") << "report not read: " << e.what();
        report.clear();
    }
}

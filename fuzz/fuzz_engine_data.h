// The engine's tables (problem descriptions, standards) loaded once per
// fuzzer process from the source tree's resources, with the log silenced.
#pragma once

#include "PDFPreflight.h"
#include "utils/log/Logger.h"

#include <fstream>

inline void LoadEngineDataOnce() {
    static const bool ready = [] {
        static std::ofstream devNull("/dev/null");
        tsu::g_logger.redirect_sink_for_testing(&devNull);
        LoadEngineData([](const ustring& relative) {
            UFileSpecCore file(ustring(TS_RESOURCES_DIR "/") + relative);
            return file.exists() ? file : UFileSpecCore();
        });
        return true;
    }();
    (void)ready;
}

// A host of the normaliser driver for the plug-in tests, as the program or
// plugin-walk hosts it: converts the PostScript file FILE into OUT with the
// driver and the normaliser program NORMALISER, its work files in the
// folder WORK, then prints the driver's result and a line end.
//
//   normalise_host NORMALISER FILE WORK OUT
#include "plugins/NormaliserDriver.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: normalise_host NORMALISER FILE WORK OUT\n";
        return 2;
    }
    NormaliserDriver::setProgram(argv[1]);
    PluginData data;
    data.tempFolder = UFileSpecCore(ustring(argv[3]));
    data.exportedFileSpec = UFileSpecCore(ustring(argv[2]));
    int result = -3;
    try {
        NormaliserDriver driver(data, UFileSpecCore(ustring(argv[4])), WEffectiveProfileT());
        result = driver.Normalize();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
    std::cout << result << std::endl;
    return 0;
}

/*
 * Opens the configured database for command-line use and turns each failure into a line on the
 * error stream, so callers need only test for null.
 */
#include "main/TSApplicationCmdLine.h"

#include "main/ConfiguredDatabase.h"
#include "tsdb/source/TSDBAccess.h"

#include <exception>
#include <iostream>

TSApplicationCmdLine::TSApplicationCmdLine() : mErr(std::cerr) {}

// The stream is kept by reference and must outlive this object.
TSApplicationCmdLine::TSApplicationCmdLine(std::ostream& err) : mErr(err) {}

std::shared_ptr<TSDBAccess> TSApplicationCmdLine::openDatabase() {
    try {
        std::shared_ptr<TSDBAccess> access = openConfiguredDatabase();
        // An unconfigured database gives null without a message. One in an older format is
        // released here and reported, so the caller never receives it.
        if (access && access->needsUpdate()) {
            access.reset();
            mErr << "database need format update" << std::endl;
        }
        return access;
    } catch (const std::exception& e) {
        mErr << e.what() << std::endl;
    } catch (...) {
        mErr << "error opening the database" << std::endl;
    }
    return nullptr;
}

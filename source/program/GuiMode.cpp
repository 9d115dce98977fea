// The desktop program's start: high-DPI and web-engine set-up, the
// application object (given every argument, for the toolkit's own options),
// the watch for stop requests, one file-open event per file named on the
// command line, then the event loop. Also the entry of the desktop
// program's module (DesktopModule.h), which runs the whole program.
#include "app/ProgramModes.h"
#include "desktop/StopSignalWatcher.h"
#include "desktop/TSApplicationQt.h"
#include "preferences/InstallWindows.h"
#include "preferences/ProfileEditor.h"
#include "program/DesktopModule.h"
#include "program/ProgramStart.h"

#include <QFileOpenEvent>

#ifdef TS_HAS_DOCUMENT_WINDOW
#include "documentWindow/TSDocumentQt.h"
#endif

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

bool switchedOn(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

// The web engine's switches from the environment.
void prepareWebEngine() {
    std::string flags;
    const char* jitless = std::getenv("TS_WEBENGINE_JITLESS");
    if (jitless == nullptr || jitless[0] != '0')
        flags += "--js-flags=--jitless ";
    if (switchedOn("TS_WEBENGINE_DISABLE_GPU"))
        flags += "--disable-gpu --in-process-gpu ";
    if (!flags.empty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(flags));
    if (switchedOn("TS_WEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// Whether the command line asks the toolkit for a style ("-style NAME" or
// "-style=NAME", with one dash or two): the program's own style then gives
// way.
bool styleAsked(const std::vector<ustring>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string arg = arguments[i].str();
        if (arg.rfind("--", 0) == 0)
            arg.erase(0, 1);
        if ((arg == "-style" && i + 1 < arguments.size()) || arg.rfind("-style=", 0) == 0)
            return true;
    }
    return false;
}

// The argument vector the application object gets: copies of the
// program's arguments that live as long as it does. The toolkit removes
// the options it took from the vector (and changes the count); the
// program's own options were read before, from the original.
class ToolkitArguments {
  public:
    ToolkitArguments(const std::vector<ustring>& arguments, const std::string& program) {
        for (const ustring& argument : arguments)
            mTexts.push_back(argument.str());
        if (mTexts.empty())
            mTexts.push_back(program);
        else if (mTexts[0].empty())
            mTexts[0] = program;
        for (std::string& text : mTexts)
            mPointers.push_back(text.data());
        mPointers.push_back(nullptr);
        mCount = int(mTexts.size());
    }
    int& count() { return mCount; }
    char** vector() { return mPointers.data(); }

  private:
    std::vector<std::string> mTexts;
    std::vector<char*> mPointers;
    int mCount = 0;
};

} // namespace

int runGuiMode(const CommandLine& commandLine) {
    // The web engine's sandbox cannot work for root, and the engine ends the
    // whole program when it starts there: say so and do not start.
    if (::geteuid() == 0 && !switchedOn("TS_WEBENGINE_DISABLE_SANDBOX")) {
        std::cerr << "Tessarin cannot run as root with the web engine's sandbox; set "
                     "TS_WEBENGINE_DISABLE_SANDBOX=1 to run it without."
                  << std::endl;
        return 1;
    }
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    prepareWebEngine();

    std::string program = commandLine.programPath.str();
    if (program.empty())
        program = "tessarin";
    ToolkitArguments arguments(commandLine.arguments, program);
    // The editor page's own scheme must be known before the application starts.
    registerEditorScheme();
    TSApplicationQt app(arguments.count(), arguments.vector());
    // A stop request closes the program as Quit does (from the event loop;
    // the signal handler only hands it on).
    StopSignalWatcher stopWatcher;
    QObject::connect(&stopWatcher, &StopSignalWatcher::stopRequested, &app,
                     &TSApplicationQt::endOnStopSignal);
    // The program's own look on every platform: Fusion takes the place of
    // the native style the program was drawn for (an explicit palette, such
    // as the dark one, stays), unless the command line asks for a style.
    if (!styleAsked(commandLine.arguments))
        QApplication::setStyle(QStringLiteral("Fusion"));
    installPreferencesWindows();
    app.init();
#ifdef TS_HAS_DOCUMENT_WINDOW
    // Documents open in the full document window.
    installDocumentWindows();
#endif
    // The web engine takes about as long to start as the rest together: it
    // starts once the main window is on the screen.
    TSApplicationQt::initWebEngineWhenShown();

    std::vector<UFileSpecCore> files = commandLine.filesToOpen;
    if (commandLine.input.is_file())
        files.push_back(commandLine.input);
    for (const UFileSpecCore& file : files) {
        if (file.is_file())
            QCoreApplication::postEvent(
                &app, new QFileOpenEvent(QString::fromStdString(file.path().str())));
    }
    const int code = app.exec();
    return app.stopSignal() != 0 ? 128 + app.stopSignal() : code;
}

// The module's one exported symbol (its link exports nothing else).
extern "C" __attribute__((visibility("default"))) int tessarin_desktop_main(int argc, char** argv) {
    setGuiModeRunner(runGuiMode);
    return startProgram(argc, argv);
}

// Leaks one object of a QObject subclass on purpose, under an offscreen
// QApplication as the GUI tests have one. The AddressSanitizer build's tests
// run it and expect LeakSanitizer to report the object and fail the
// program: a suppression that hid our own objects would let it pass.
//
//   leaked_object plain    the object, holding a string on the heap
//   leaked_object connect  ... with a connection to a function of its own
//   leaked_object guard    ... watched by a guarded pointer it holds
#include <QApplication>
#include <QPointer>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class Leaked : public QObject {
  public:
    std::string text = std::string(200, 'x');
    QPointer<QObject> watched;
};

// Made in a function of its own, whose frame the later calls overwrite, so
// that no copy of the pointer is left where LeakSanitizer looks for them.
[[gnu::noinline]] void leakOne(const char* how) {
    auto* leaked = new Leaked;
    if (std::strcmp(how, "connect") == 0)
        QObject::connect(leaked, &QObject::objectNameChanged, leaked,
                         [leaked] { leaked->text.clear(); });
    if (std::strcmp(how, "guard") == 0)
        leaked->watched = leaked;
    leaked->setObjectName(QStringLiteral("leaked"));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const char* how = argc > 1 ? argv[1] : "";
    if (std::strcmp(how, "plain") != 0 && std::strcmp(how, "connect") != 0 &&
        std::strcmp(how, "guard") != 0) {
        std::fprintf(stderr, "usage: leaked_object plain|connect|guard\n");
        return 2;
    }
    QApplication app(argc, argv);
    leakOne(how);
    std::printf("made %s, left undeleted\n", how);
    return 0;
}

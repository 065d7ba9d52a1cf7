#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "window/editor_window.h"

namespace {

// The statuses the manual page lists.
constexpr int status_no_session = 1; // also a result.rom that cannot be loaded
constexpr int status_usage = 2;

constexpr const char* help_text = R"(Usage: queltan [--help | --version]

Look at and hand-edit the bit patterns of a 32 KB ROM image.

Queltan edits the file result.rom in the folder it is started in, creating it,
empty, when it is missing; started here, that is %s/result.rom.
Its window shows 32 bytes at a time, addresses 8000 to FFFF hex: each byte is a
row of eight check boxes, the most significant bit on the left, beside a label
with the byte in hex and as a character. Nothing reaches the disk before Save;
closing the window discards unsaved edits.

Controls:
  a click, or Space, on a box  flip that bit
  ^  V                         step one byte back or on
  <  >                         step a page of 32 bytes back or on; hold the left
                               button on them and move the mouse to run on
  Goto                         show the page at a typed four-digit hex address
  Save                         write the whole image back into result.rom
  Tab                          move through the boxes, then < > ^ V Save Goto

Keys anywhere in the window (the focus stays; a held key repeats):
  Page Up  Page Down           what < and > do
  Ctrl+Up  Ctrl+Down           what ^ and V do
  Ctrl+S                       Save
  Ctrl+G                       Goto

Options:
  -h, --help     show this help and exit
      --version  show the version and exit

The manual page (man queltan) has more.
)";

// Answers what a terminal user asks of a program, before anything touches a display or a file.
// Returns the exit status when the program is not to start its window.
std::optional<int> answer_arguments(int argc, char* argv[])
{
    if (argc < 2)
        return std::nullopt;
    const std::string first = argv[1];
    const auto refuse = [](const std::string& what) {
        std::fprintf(stderr, "queltan: %s (try 'queltan --help')\n", what.c_str());
        return status_usage;
    };
    if (argc > 2)
        return refuse("unexpected argument '" + std::string(argv[2]) + "'");
    if (first == "--help" || first == "-h") {
        char folder[PATH_MAX];
        std::printf(help_text, ::getcwd(folder, sizeof folder) ? folder : "the current folder");
        return 0;
    }
    if (first == "--version") {
        std::printf("queltan %s\n", QUELTAN_VERSION);
        return 0;
    }
    if (first.size() > 1 && first[0] == '-')
        return refuse("unknown option '" + first + "'");
    return refuse("unexpected argument '" + first + "'; it always edits result.rom in the current folder");
}

bool env_set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether any of the ways Qt finds a display is open: a platform named outright (offscreen, vnc …),
// an X display, a Wayland display or socket, or a Wayland session's default socket. Without one Qt
// aborts with advice to reinstall; this is checked first to say what is really missing.
bool graphical_session()
{
    if (env_set("QT_QPA_PLATFORM") || env_set("DISPLAY") || env_set("WAYLAND_DISPLAY") || env_set("WAYLAND_SOCKET"))
        return true;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return session && std::strcmp(session, "wayland") == 0 && runtime &&
        ::access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0;
}

QtMessageHandler qt_handler = nullptr;

// What Qt said while it connected to the display, held until it is known whether that worked.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> held_messages;

// Whether Qt's message says that the display itself could not be reached (X11 or Wayland).
bool says_display_unreachable(const HeldMessage& message)
{
    return message.text.contains(QLatin1String("could not connect to display")) ||
        message.text.contains(QLatin1String("Failed to create wl_display"));
}

void pass_on(const HeldMessage& message)
{
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    qt_handler(message.type, context, message.text);
}

// While Qt connects to the display: a display that is named but cannot be reached ends the program
// with one line naming it and the status of a missing session, instead of Qt's abort. Qt's own lines
// before it are held back: when the display was not there they would only mislead (one asks for a
// library that is installed); when it was, they are all there is to say why, and go out first. On
// success they go out as they would have.
void on_qt_message_at_start(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        held_messages.push_back({type, context.category ? context.category : "", text});
        return;
    }
    if (std::none_of(held_messages.begin(), held_messages.end(), says_display_unreachable))
        std::for_each(held_messages.begin(), held_messages.end(), pass_on);
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string where = display && *display ? std::string("the display ") + display
        : wayland && *wayland                     ? std::string("the Wayland display ") + wayland
                                                  : std::string("any display");
    std::fprintf(stderr, "queltan: could not open its window on %s; it needs a graphical session\n", where.c_str());
    std::_Exit(status_no_session);
}

// While the image loads, the one message box that can show is the reason it could not: the reason
// also goes to standard error as one line, for a user who started the program from a terminal.
class LoadErrorEcho : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (const auto* box = qobject_cast<const QMessageBox*>(watched)) {
                const QString line = box->text().simplified();
                std::fprintf(stderr, "queltan: %s\n", line.toLocal8Bit().constData());
                std::fflush(stderr);
            }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    if (const auto status = answer_arguments(argc, argv))
        return *status;
    if (!graphical_session()) {
        std::fputs("queltan: no graphical session to open its window in (DISPLAY and WAYLAND_DISPLAY are "
                   "not set); start it from the desktop or a terminal in one\n",
                   stderr);
        return status_no_session;
    }
    // One malloc arena for all threads: a thread's own arena would keep what the font configuration
    // freed from ever serving the window, some 100 KB more resident memory.
    mallopt(M_ARENA_MAX, 1);
    // Reading the system's font configuration is the largest single piece of start-up, and it needs
    // nothing from Qt: it runs on another core while Qt connects to the display and the window is
    // built, and Qt finds it done when it first draws text.
    std::thread font_configuration([] { FcInit(); });
    // A file-size limit must come back from a write as an error the user sees, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    qt_handler = qInstallMessageHandler(on_qt_message_at_start);
    QApplication app(argc, argv);
    qInstallMessageHandler(qt_handler);
    std::for_each(held_messages.begin(), held_messages.end(), pass_on);
    held_messages.clear();
    // The menu entry's name, so docks and shells match the window (its Wayland app id) to the entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.queltan.Queltan"));
    queltan::EditorWindow editor;
    LoadErrorEcho load_error_echo;
    app.installEventFilter(&load_error_echo);
    const bool loaded = editor.load();
    app.removeEventFilter(&load_error_echo);
    font_configuration.join();
    if (!loaded) // the reason has been shown; nothing is on screen yet
        return status_no_session;
    editor.show();
    return app.exec();
}

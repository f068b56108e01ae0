// velna-host: a stand-in for the host application. It loads the library with
// dlopen, as the host does, and offers the host's calls in a small window with
// its own event loop (so modeless report windows stay usable): connect, change
// the company, open the map modally or modelessly, and exit (LibExit, then
// unload). --calls makes the same calls unattended, for scripts and tests.
//
// The connection's parameter text comes from --connection-file, from the
// environment variable VELNA_CONNECTION, or is built for --database; it goes
// to the library in Windows-1252, as the host sends it. Passwords are never
// taken from the command line.

#include "library/Exports.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtTranslations.h"
#include "session/AnsiText.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <dlfcn.h>

#include <exception>
#include <functional>
#include <optional>
#include <string_view>

namespace {

// Carries a message and an exit status up to main. It does not derive from std::exception, so the
// handler in HostWindow::call would not take it for a failed library call.
struct Failure {
    QString message;
    int status;
};

[[noreturn]] void fail(const QString& message, int status = 1) {
    throw Failure{message, status};
}

// The library as the host holds it: loaded, its four entry points, unloaded.
class HostLibrary {
  public:
    // Loads the library and resolves its entry points, or throws Failure with status 1. The mode
    // variable is set before dlopen, so it is already in the environment for code that runs during
    // loading.
    explicit HostLibrary(const QString& path) {
        // The library reports a failure of a call as a C++ exception to us.
        qputenv(VELNA_R14_FAILURE_MODE_VARIABLE, "exception");
        handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            fail(QStringLiteral("Não foi possível carregar %1: %2")
                     .arg(path, QString::fromLocal8Bit(dlerror())));
        }
        // Loading can succeed while the library's own start fails; the library then leaves its
        // message in this variable, so it is read before any symbol is looked up.
        if (const QByteArray start = qgetenv(VELNA_R14_ERROR_VARIABLE); !start.isEmpty()) {
            fail(QStringLiteral("A biblioteca não iniciou: %1").arg(QString::fromUtf8(start)));
        }
        // These pointers lead into the loaded library and are good only until unload.
        dbSync_ = entry<DBSync>("DBSyncXE");
        setEmpresa_ = entry<SetCompany>("SetEmpresa");
        openMap_ = entry<OpenMap>("Ex_F_RMapeamentoExpedicaoQuatosV6");
        libExit_ = entry<Exit>("LibExit");
    }
    ~HostLibrary() { unload(); }
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // Turns false for good once the library is unloaded. HostWindow::call asks it before each
    // call, since the entry pointers themselves are not cleared.
    bool loaded() const { return handle_ != nullptr; }
    void dbSyncXE(const QString& text) {
        // The encoded bytes stay in a local variable so that the pointer handed over is valid
        // until dbSync_ returns.
        const QByteArray bytes = velna::host::toWindows1252(text);
        dbSync_(0, 0, bytes.constData());
    }
    void setEmpresa(double company) { setEmpresa_(company); }
    void openMap(bool modal) { openMap_(0, modal ? 1u : 0u); }
    // LibExit, then unload; nothing is called after it.
    void exit() {
        // The check makes a second call do nothing. That matters because the exit button, the
        // closing of the last window and the end of run all come here.
        if (handle_ != nullptr) {
            libExit_();
            unload();
        }
    }

  private:
    using DBSync = void (*)(uint32_t, uint32_t, const char*);
    using SetCompany = void (*)(double);
    using OpenMap = void (*)(uint32_t, uint32_t);
    using Exit = void (*)();

    // Looks up one exported name and stops the program with that name when it is absent. F has to
    // match the export's real signature: the cast is not checked by the compiler or by dlsym.
    template <class F>
    F entry(const char* name) {
        void* address = dlsym(handle_, name);
        if (address == nullptr) {
            fail(QStringLiteral("A biblioteca não exporta %1").arg(QLatin1String(name)));
        }
        return reinterpret_cast<F>(address);
    }
    // Setting the handle to null lets the destructor run after exit without closing the library
    // twice.
    void unload() {
        if (handle_ != nullptr) {
            dlclose(handle_);
            handle_ = nullptr;
        }
    }

    void* handle_ = nullptr;
    DBSync dbSync_ = nullptr;
    SetCompany setEmpresa_ = nullptr;
    OpenMap openMap_ = nullptr;
    Exit libExit_ = nullptr;
};

// The window with one button for each of the host's calls. Buttons and the --calls list both go
// through call, so they share the log and the handling of failures. It holds the library by
// reference, so the library must outlive it.
class HostWindow : public QWidget {
  public:
    HostWindow(HostLibrary& library, const QString& libraryPath, QString connectionText,
               double company)
        : library_(library), connectionText_(std::move(connectionText)) {
        setObjectName(QStringLiteral("velna_host"));
        setWindowTitle(QStringLiteral("VELNA - host de teste"));
        // The layout belongs to the window, and what is added to it becomes the window's child, so
        // the widgets made here with new are deleted with the window.
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Biblioteca: %1").arg(libraryPath)));

        auto* connect = button(QStringLiteral("btnConectar"), QStringLiteral("Conectar"));
        auto* companyRow = new QHBoxLayout;
        company_ = new QDoubleSpinBox;
        company_->setObjectName(QStringLiteral("edEmpresa"));
        // The box rounds and limits what it is given: a company of 1.7 becomes 2, and 1000000
        // becomes 999999. SetEmpresa gets this adjusted number, while the DEFAULT COMPANY line
        // built for --database keeps the text as typed.
        company_->setDecimals(0);
        company_->setRange(0, 999999);
        company_->setValue(company);
        auto* changeCompany =
            button(QStringLiteral("btnEmpresa"), QStringLiteral("Trocar empresa"));
        companyRow->addWidget(new QLabel(QStringLiteral("Empresa:")));
        companyRow->addWidget(company_);
        companyRow->addWidget(changeCompany);
        auto* modal =
            button(QStringLiteral("btnModal"), QStringLiteral("Mapa de expedição (modal)"));
        auto* modeless =
            button(QStringLiteral("btnNaoModal"), QStringLiteral("Mapa de expedição (não modal)"));
        auto* exit = button(QStringLiteral("btnSair"), QStringLiteral("Sair"));
        log_ = new QPlainTextEdit;
        log_->setObjectName(QStringLiteral("log"));
        log_->setReadOnly(true);

        layout->addWidget(connect);
        layout->addLayout(companyRow);
        layout->addWidget(modal);
        layout->addWidget(modeless);
        layout->addWidget(exit);
        layout->addWidget(log_);
        resize(460, 360);

        // The buttons leave `quiet` at false, so a failure opens a box, and they ignore the result
        // of call. The strings must be among the names that call knows.
        QObject::connect(connect, &QPushButton::clicked, this, [this] { call("connect"); });
        QObject::connect(changeCompany, &QPushButton::clicked, this, [this] { call("company"); });
        QObject::connect(modal, &QPushButton::clicked, this, [this] { call("modal"); });
        QObject::connect(modeless, &QPushButton::clicked, this, [this] { call("modeless"); });
        QObject::connect(exit, &QPushButton::clicked, this, [this] { call("exit"); });
    }

    // Makes one of the host's calls; false when it failed (the failure is
    // shown in a box, or only reported when `quiet`).
    bool call(const QString& name, bool quiet = false) {
        // After exit there is nothing left to call. The refusal writes no log line and leaves
        // lastFailure_ as it was.
        if (!library_.loaded()) {
            return false;
        }
        // The name only selects the work here; it is run further down, so that one try block
        // serves all five calls.
        std::function<void()> body;
        if (name == QLatin1String("connect")) {
            body = [this] { library_.dbSyncXE(connectionText_); };
        } else if (name == QLatin1String("company")) {
            body = [this] { library_.setEmpresa(company_->value()); };
        } else if (name == QLatin1String("modal")) {
            body = [this] { library_.openMap(true); };
        } else if (name == QLatin1String("modeless")) {
            body = [this] { library_.openMap(false); };
        } else if (name == QLatin1String("exit")) {
            // The library goes first and the window closes after it, so the handler for the last
            // closed window finds the library unloaded and does not exit again. close() only hides
            // this window, which is a local variable of run, so the log can still be written
            // afterwards.
            body = [this] {
                library_.exit();
                close();
            };
        } else {
            // This stands outside the try block, so the Failure would leave call. run checks the
            // names of --calls before the window exists and the buttons use fixed ones, which
            // keeps it from being thrown through Qt's event loop.
            fail(QStringLiteral(
                     "chamada desconhecida '%1' (connect, company, modal, modeless, exit)")
                     .arg(name),
                 2);
        }
        try {
            body();
            log_->appendPlainText(QStringLiteral("%1: ok").arg(name));
            return true;
        } catch (const std::exception& e) {
            // Holds the latest failure with the call's name in front, for run to print. A later
            // success does not clear it.
            lastFailure_ = QStringLiteral("%1: %2").arg(name, QString::fromUtf8(e.what()));
            log_->appendPlainText(lastFailure_);
            if (!quiet) {
                QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
            }
            return false;
        }
    }
    const QString& lastFailure() const { return lastFailure_; }

  private:
    // Makes a button without a parent; adding it to a layout gives it to the window. The object
    // name lets scripts and tests find it without relying on the caption.
    QPushButton* button(const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        return b;
    }

    HostLibrary& library_;
    QString connectionText_;
    QDoubleSpinBox* company_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QString lastFailure_;
};

// Picks the parameter text from the first source that is given: --database, then
// --connection-file, then the environment. With --database the other two are not looked at, even
// when they are set.
QString connectionText(const QCommandLineParser& args) {
    if (args.isSet(QStringLiteral("database"))) {
        const QString user = args.isSet(QStringLiteral("user")) ? args.value(QStringLiteral("user"))
                                                                : qEnvironmentVariable("USER");
        // The path is made absolute, so the text does not depend on the directory in which it is
        // read. All three values go into one arg call, which fills the places in a single pass: a
        // "%2" inside a file name stays as it is.
        return QStringLiteral("SERVER NAME=sqlite:%1\r\nUSER NAME=%2\r\nDEFAULT COMPANY=%3\r\n")
            .arg(QFileInfo(args.value(QStringLiteral("database"))).absoluteFilePath(), user,
                 args.value(QStringLiteral("company")));
    }
    if (args.isSet(QStringLiteral("connection-file"))) {
        QFile file(args.value(QStringLiteral("connection-file")));
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("Não foi possível ler %1: %2")
                     .arg(file.fileName(), file.errorString()));
        }
        // The file is read as UTF-8; the change to Windows-1252 comes only in dbSyncXE, as it does
        // for the other sources.
        return QString::fromUtf8(file.readAll());
    }
    const QString fromEnvironment = qEnvironmentVariable("VELNA_CONNECTION");
    // An empty variable counts the same as an unset one. Having no source at all is a command-line
    // error, hence status 2.
    if (fromEnvironment.isEmpty()) {
        fail(QStringLiteral("Sem conexão: use --database ARQUIVO, --connection-file ARQUIVO ou a "
                            "variável VELNA_CONNECTION"),
             2);
    }
    return fromEnvironment;
}

// Declares the options for both parsers of this program, the early one in main for help and
// version and the one in run. An option declared in only one of them would be refused as unknown
// by the other.
void describe(QCommandLineParser& args) {
    args.setApplicationDescription(QStringLiteral(
        "Stand-in for the host application: loads libvelna-r14.so and calls its four exports.\n"
        "The connection text comes from --connection-file, VELNA_CONNECTION or --database;\n"
        "the role password from VELNA_ROLE_PASSWORD or the settings file."));
    args.addHelpOption();
    args.addVersionOption();
    args.addOptions({
        {QStringLiteral("library"),
         QStringLiteral("The library to load (default: VELNA_R14_LIBRARY, else the one built with "
                        "this program)."),
         QStringLiteral("file")},
        {QStringLiteral("connection-file"),
         QStringLiteral("Host connection parameters (NAME=VALUE lines, UTF-8)."),
         QStringLiteral("file")},
        {QStringLiteral("database"), QStringLiteral("A SQLite host database."),
         QStringLiteral("file")},
        {QStringLiteral("user"), QStringLiteral("User name with --database (default: $USER)."),
         QStringLiteral("name")},
        {QStringLiteral("company"),
         QStringLiteral("Company for DEFAULT COMPANY with --database and for SetEmpresa "
                        "(default 1)."),
         QStringLiteral("code"), QStringLiteral("1")},
        {QStringLiteral("calls"),
         QStringLiteral("Make these calls in order once the window is up (comma separated: "
                        "connect, company, modal, modeless, exit); a failure ends the program "
                        "with status 1 after LibExit and the unload."),
         QStringLiteral("list")},
    });
}

// Checks the whole command line and finds the connection text before it loads anything, so a wrong
// argument ends the program with the library untouched. process() itself ends the program on an
// unknown option.
int run(QApplication& app) {
    QCommandLineParser args;
    describe(args);
    args.process(app);
    if (!args.positionalArguments().isEmpty()) {
        fail(QStringLiteral("argumento inesperado '%1'").arg(args.positionalArguments().first()),
             2);
    }
    bool companyOk = false;
    const double company = args.value(QStringLiteral("company")).toDouble(&companyOk);
    if (!companyOk) {
        fail(QStringLiteral("--company precisa de um número, não '%1'")
                 .arg(args.value(QStringLiteral("company"))),
             2);
    }
    QStringList calls;
    if (args.isSet(QStringLiteral("calls"))) {
        // Empty parts are dropped, so "connect,,exit" is two calls, but spaces are kept: in
        // "connect, modal" the second name begins with a space and is refused below.
        calls = args.value(QStringLiteral("calls")).split(u',', Qt::SkipEmptyParts);
        for (const QString& c : calls) {
            static const QStringList known = {"connect", "company", "modal", "modeless", "exit"};
            if (!known.contains(c)) {
                fail(QStringLiteral("chamada desconhecida '%1' (connect, company, modal, modeless, "
                                    "exit)")
                         .arg(c),
                     2);
            }
        }
    }
    // The option comes before the environment variable, and the variable before the path fixed at
    // build time.
    QString path = args.value(QStringLiteral("library"));
    if (path.isEmpty()) {
        path = qEnvironmentVariable("VELNA_R14_LIBRARY", QStringLiteral(VELNA_R14_BUILT_LIBRARY));
    }
    const QString text = connectionText(args);

    // The order of these two matters: locals are destroyed in reverse, so the window goes before
    // the library it refers to.
    HostLibrary library(path);
    HostWindow window(library, path, text, company);
    window.show();
    int status = 0;
    // The lambda uses run's locals by reference. They are still alive when it fires, as run waits
    // in exec() until the loop ends. When all the calls succeed and exit is not among them, the
    // window stays open for the user.
    if (!calls.isEmpty()) {
        // Once the event loop runs, as a user's clicks would come.
        QTimer::singleShot(0, &window, [&] {
            for (const QString& c : calls) {
                // The first failure ends the list. The message goes to standard error instead of a
                // box, which would wait for someone to close it, and the exit call then unloads
                // the library and closes the window. exit belongs at the end of a list, as any
                // call after it returns false.
                if (!window.call(c, true)) {
                    QTextStream(stderr) << "velna-host: " << window.lastFailure() << Qt::endl;
                    status = 1;
                    window.call(QStringLiteral("exit"), true);
                    break;
                }
            }
        });
    }
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&] {
        // Closing the window is the host's exit too.
        if (library.loaded()) {
            window.call(QStringLiteral("exit"), true);
        }
    });
    const int loop = app.exec();
    // Covers an event loop that ended without the exit call; after a normal exit it does nothing.
    // It runs while the QApplication and the window still exist.
    library.exit();
    // A failed call decides the status even when the event loop itself ended with 0.
    return status != 0 ? status : loop;
}

}  // namespace

int main(int argc, char* argv[]) {
    // --help and --version print and exit: they need no platform at all, so
    // they run without a display and without Qt's notes about one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h" || a == "--help-all" || a == "--version" || a == "-v") {
            // QCoreApplication is enough for the parser and opens no display. process() prints the
            // text and ends the program from inside the call.
            QCoreApplication app(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("velna-host"));
            QCoreApplication::setApplicationVersion(QStringLiteral(VELNA_VERSION));
            QCommandLineParser args;
            describe(args);
            args.process(app);
            return 0;
        }
    }
    // The window needs a display; Qt would abort without one.
    if (const QString missing = velna::ui::ApplicationObject::missingDisplay();
        !missing.isEmpty()) {
        QTextStream(stderr) << "velna-host: " << missing << Qt::endl;
        return 1;
    }
    // Has to follow the display check, because it is this constructor that connects to the
    // display.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velna-host"));
    QApplication::setApplicationVersion(QStringLiteral(VELNA_VERSION));
    // The host speaks Portuguese in Qt's own dialogs too, as the library's
    // windows do.
    velna::ui::installQtTranslations(app);
    // By the time a Failure arrives here, run's window and library have been destroyed, and only
    // the message and status are left to report.
    try {
        return run(app);
    } catch (const Failure& f) {
        QTextStream(stderr) << "velna-host: " << f.message << Qt::endl;
        return f.status;
    }
}

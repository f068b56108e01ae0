// The C test host's eyes: a Qt generic plugin that the library's own
// QApplication loads when QT_QPA_GENERIC_PLUGINS names it, so a host without
// Qt can learn which windows the library showed and freed. It writes one line
// per event (windows shown, windows freed, message boxes) to the file named
// after the plugin's key, answers message boxes with their first button, and
// closes the report window when it is modal (as a user would, after a moment),
// and the preview once it is shown. Pop-up menus are not windows to it.
//
// The host asks it to act by writing a file beside the log, LOG.do, with one
// word: "visualiza" clicks B_Visualiza of a modeless report window, as a clerk
// would; "visualiza-tudo" first clears its two date filters' check boxes, so
// the run takes every quarter of the plant. It logs "clicking B_Visualiza"
// first, or "nothing to click".
//
//   QT_QPA_GENERIC_PLUGINS=velnawatcher:/path/to/log

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace {

class WindowWatcher : public QObject {
  public:
    explicit WindowWatcher(const QString& logPath) : log_(logPath), commands_(logPath + ".do") {
        log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &WindowWatcher::poll);
        timer_.start();
    }

  private:
    void write(const QString& line) { log_.write((line + u'\n').toUtf8()); }

    void poll() {
        QWidget* modeless = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (box->isVisible()) {
                    const bool warning = box->icon() == QMessageBox::Warning;
                    write(
                        QStringLiteral("message%1 %2").arg(warning ? " warning" : "", box->text()));
                    const auto buttons = box->buttons();
                    if (!buttons.isEmpty()) {
                        buttons.first()->click();
                    }
                }
                continue;
            }
            if (w->windowType() == Qt::Popup) {
                continue;
            }
            // Hidden windows too: a window refused before it was shown must
            // still be seen to be freed.
            if (!known_.contains(w)) {
                known_.insert(w);
                const QString name = w->objectName();
                connect(w, &QObject::destroyed, this, [this, w, name] {
                    known_.remove(w);
                    shown_.remove(w);
                    write(QStringLiteral("freed %1").arg(name));
                });
            }
            if (w->isVisible() && !shown_.contains(w)) {
                shown_.insert(w);
                write(QStringLiteral("shown %1%2")
                          .arg(w->objectName(), w->isModal() ? " modal" : ""));
            }
            if (w->objectName() == QLatin1String("F_RMapeamentoExpedicaoQuatosV6") &&
                w->isVisible() && !w->isModal() && modeless == nullptr) {
                modeless = w;
            }
            if (w == QApplication::activeModalWidget() &&
                (w->objectName() == QLatin1String("F_RMapeamentoExpedicaoQuatosV6") ||
                 w->objectName() == QLatin1String("CF_Preview7"))) {
                write(QStringLiteral("closing %1").arg(w->objectName()));
                w->close();
            }
        }
        if (commands_.exists() && commands_.open(QIODevice::ReadOnly)) {
            const QByteArray command = commands_.readAll().trimmed();
            commands_.close();
            commands_.remove();
            act(command, modeless);
        }
    }

    void act(const QByteArray& command, QWidget* modeless) {
        auto* button = modeless != nullptr
                           ? modeless->findChild<QAbstractButton*>(QStringLiteral("B_Visualiza"))
                           : nullptr;
        if ((command != "visualiza" && command != "visualiza-tudo") || button == nullptr) {
            write(QStringLiteral("nothing to click"));
            return;
        }
        if (command == "visualiza-tudo") {
            for (const char* name : {"cbFiltrarDataAbate", "cbFiltrarDataCarregamento"}) {
                auto* box = modeless->findChild<QAbstractButton*>(QLatin1String(name));
                if (box != nullptr && box->isChecked()) {
                    box->click();
                }
            }
        }
        write(QStringLiteral("clicking B_Visualiza"));
        // From the event loop, as a click comes, not from inside this poll.
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    }

    QFile log_;
    QFile commands_;
    QTimer timer_;
    QSet<QObject*> known_;
    QSet<QObject*> shown_;
};

}  // namespace

class WindowWatcherPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "watcher.json")
  public:
    QObject* create(const QString& key, const QString& logPath) override {
        return key.compare(QLatin1String("velnawatcher"), Qt::CaseInsensitive) == 0
                   ? new WindowWatcher(logPath)
                   : nullptr;
    }
};

#include "WindowWatcher.moc"

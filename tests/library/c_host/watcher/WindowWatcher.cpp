// The C test host's eyes: a Qt generic plugin that the library's own
// QApplication loads when QT_QPA_GENERIC_PLUGINS names it, so a host without
// Qt can learn which windows the library showed and freed. It writes one line
// per event (windows shown, windows freed, message boxes) to the file named
// after the plugin's key, answers message boxes with their first button, and
// closes the report window when it is modal (as a user would, after a moment).
// Pop-up menus are not windows to it.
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
    explicit WindowWatcher(const QString& logPath) : log_(logPath) {
        log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &WindowWatcher::poll);
        timer_.start();
    }

  private:
    void write(const QString& line) { log_.write((line + u'\n').toUtf8()); }

    void poll() {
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
            if (w == QApplication::activeModalWidget() &&
                w->objectName() == QLatin1String("F_RMapeamentoExpedicaoQuatosV6")) {
                write(QStringLiteral("closing %1").arg(w->objectName()));
                w->close();
            }
        }
    }

    QFile log_;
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

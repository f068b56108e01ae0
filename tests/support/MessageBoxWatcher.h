#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace velna::test {

// While it lives, records every message box the library shows (its icon, text
// and title) and closes it with its OK button, so a handler that shows a box
// runs to its end in a test.
class MessageBoxWatcher : public QObject {
  public:
    struct Seen {
        QMessageBox::Icon icon;
        QString text;
        QString title;
    };

    MessageBoxWatcher();

    const std::vector<Seen>& seen() const { return seen_; }
    QStringList texts() const;
    void clear() { seen_.clear(); }

  private:
    void poll();

    QTimer timer_;
    std::vector<Seen> seen_;
};

}  // namespace velna::test

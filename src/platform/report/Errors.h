#pragma once

#include <QString>

#include <stdexcept>

namespace velna::report {

// A layout that cannot print (an unknown component or field, a duplicate name)
// or an output that failed (no printer, a file that cannot be written).
class ReportError : public std::runtime_error {
  public:
    explicit ReportError(const QString& message);
    QString message() const { return message_; }

  private:
    QString message_;
};

}  // namespace velna::report

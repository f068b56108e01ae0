/*
 * Keeps the message twice: UTF-8 for what(), QString for message().
 */
#include "Errors.h"

namespace velna::report {

ReportError::ReportError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

}  // namespace velna::report

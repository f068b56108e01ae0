#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace velna::ui {

// The silent abort: ends an event handler without any further message, after
// the handler has shown its own (a validation's message box, say).
class SilentAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "silent abort"; }
};

[[noreturn]] void abortSilently();

// The message a user sees for a failure: for a failure the database reports,
// a Portuguese line saying what it means, then the database's own text; for
// any other error its own text.
QString errorMessage(const std::exception& error);

// Runs an event handler. No exception ever leaves it: a silent abort ends the
// handler quietly, any other failure is shown in one error box (parented to
// `owner`) with its message, and the window stays open and usable. Returns true
// when the handler ran to its end.
bool guarded(QWidget* owner, const std::function<void()>& handler);

// How many guarded handlers so far did not run to their end (a silent abort
// or a failure). Code that sets other handlers off, as taking the focus away
// runs the exit handling of the control that had it, compares the count before
// and after to learn whether one of them stopped.
unsigned long failedHandlerCount();

}  // namespace velna::ui

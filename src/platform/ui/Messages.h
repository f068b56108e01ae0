#pragma once

#include <QString>

class QWidget;

namespace velna::ui {

// The kinds of message box the windows show: each has its icon and one "OK"
// button.
enum class MessageKind { Plain, Information, Warning, Error };

// Shows a modal message box and returns when the user closes it. The title
// defaults to the kind's Portuguese name ("Aviso", "Erro", "Informação"), or the
// application's name for a plain box. The box's objectName is
// messageBoxObjectName(), so tests and tools can find it.
void showMessage(const QString& text, MessageKind kind = MessageKind::Plain,
                 QWidget* parent = nullptr, const QString& title = {});

inline constexpr const char* messageBoxObjectName() {
    return "velna_message_box";
}

}  // namespace velna::ui

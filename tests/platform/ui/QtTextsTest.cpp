// Qt's own texts as a clerk meets them in a process whose application object
// the library made (a host without Qt): Portuguese, whatever the shell's
// language. This program has no application of its own, as such a host.

#include "platform/ui/Application.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace velna::ui {
namespace {

// The texts of the shown widgets of `T` in a window, mnemonics and shortcuts left out.
template <class T>
QStringList shownTexts(const QWidget& window) {
    QStringList texts;
    for (const T* w : window.findChildren<T*>()) {
        if (w->isVisible()) {
            texts << w->text().remove(u'&');
        }
    }
    return texts;
}

QStringList menuTexts(QMenu& menu) {
    QStringList texts;
    for (const QAction* a : menu.actions()) {
        if (!a->isSeparator()) {
            texts << a->text().section(u'\t', 0, 0).remove(u'&');
        }
    }
    return texts;
}

TEST(OwnApplicationTexts, QtsDialogsAndMenusSpeakPortugueseWhateverTheShellsLanguage) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LANGUAGE", "en_US");
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // Twice: the second application gets its translator as the first did, so
    // nothing of the first was left behind.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ApplicationObject::ensure();
        ASSERT_TRUE(ApplicationObject::ownsApplication());
        {
            QLineEdit edit;
            const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
            EXPECT_EQ(menuTexts(*menu), (QStringList{"Desfazer", "Refazer", "Recortar", "Copiar",
                                                     "Colar", "Excluir", "Selecionar tudo"}));

            QPrinter printer;
            QPrintDialog dialog(&printer);
            dialog.open();
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Imprimir"));
            const QStringList buttons = shownTexts<QPushButton>(dialog);
            for (const char* caption : {"Propriedades", "Imprimir", "Cancelar", "Opções >>"}) {
                EXPECT_TRUE(buttons.contains(QString::fromUtf8(caption)))
                    << caption << " not in " << buttons.join(u'|').toStdString();
            }
            EXPECT_TRUE(shownTexts<QLabel>(dialog).contains(QStringLiteral("Nome:")));
            dialog.close();
        }
        ApplicationObject::release();
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
}

}  // namespace
}  // namespace velna::ui

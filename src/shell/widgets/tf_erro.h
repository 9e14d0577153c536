#pragma once

#include <QDialog>
#include <memory>

class QPlainTextEdit;

namespace Ui {
class TF_Erro;
}

namespace routing {

class Database;
class Ui;

// The module's own borderless message window for errors that escaped an event handler.
class TF_Erro : public QDialog {
    Q_OBJECT
public:
    TF_Erro(Database& db, Ui& ui, QWidget* parent = nullptr);
    ~TF_Erro() override;

    // Shows the server's message for an error, or handles an online-accounting error in its own
    // window. Errors of the accounting path itself are passed on to the caller.
    void Translate(const QString& errorText);

    QPlainTextEdit* Memo1() const;
    const QString& sMensagemTecnica() const { return m_technical; }
    // The text "Copiar informações técnicas" puts on the clipboard.
    QString technicalDetails() const;

public Q_SLOTS:
    void Copiarinformaestcnicas1Click();

protected:
    // White to the edges with a thin frame of its own: a window without a border has nothing else
    // setting it apart from the window under it, and on some displays nothing painting its background.
    void paintEvent(QPaintEvent* event) override;

private:
    void showTranslated(const QString& errorText);
    void processAccountingError();

    Database& m_db;
    Ui& m_dialogs;
    std::unique_ptr<::Ui::TF_Erro> m_ui;
    QString m_technical;
};

} // namespace routing

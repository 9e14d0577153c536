/*
 * Receives the text of an error and takes one of two paths. An ordinary error is translated
 * through the database and shown in this window, with the raw text kept for the clipboard. An
 * accounting error is recorded as inconsistencies, listed in a separate window if there are rows,
 * and then cleared.
 */
#include "shell/widgets/tf_erro.h"

#include "shell/core/database.h"
#include "shell/core/error_translation.h"
#include "shell/core/ui.h"
#include "shell/widgets/tf_processar_contabilizacao_inconsistencia.h"
#include "ui_tf_erro.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace routing {

TF_Erro::TF_Erro(Database& db, Ui& ui, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_db(db)
    , m_dialogs(ui)
    , m_ui(std::make_unique<::Ui::TF_Erro>())
{
    m_ui->setupUi(this);
    // A widget attribute, the style's own icon and the text's viewport are out of the form's reach.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_ui->Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    m_ui->Memo1->viewport()->setAutoFillBackground(true);

    connect(m_ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Copiarinformaestcnicas1, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
    connect(m_ui->Fechar1, &QAction::triggered, this, &QDialog::accept);
    connect(m_ui->Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_ui->PopupMenu1->popup(m_ui->Memo1->mapToGlobal(at));
    });
}

// Defined here because the unique_ptr needs the complete generated form class to delete it.
TF_Erro::~TF_Erro() = default;

QPlainTextEdit* TF_Erro::Memo1() const
{
    return m_ui->Memo1;
}

void TF_Erro::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height: for a window 300
    // wide, 299 puts the right edge on the last column, 299.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TF_Erro::Translate(const QString& errorText)
{
    if (isAccountingError(errorText))
        processAccountingError();
    else
        showTranslated(errorText);
}

void TF_Erro::showTranslated(const QString& errorText)
{
    // Kept before the translation, which replaces the text on display; an accounting error leaves
    // the earlier value in place.
    m_technical = errorText;
    m_ui->Memo1->setPlainText(translatedMessage(m_db, errorText));
    m_dialogs.execModal(this);
}

void TF_Erro::processAccountingError()
{
    // Outside the try block: if the recording itself fails, the error goes straight to the caller
    // and no clearing is attempted.
    accounting::recordInconsistencies(m_db);
    try {
        TF_ProcessarContabilizacaoInconsistencia window(m_db, m_dialogs);
        window.Q_Inconsistencia();
        if (window.rowCount() > 0)
            m_dialogs.execModal(&window);
    } catch (...) {
        // The recorded rows are cleared on failure too, so they do not turn up in the next
        // listing; the original error then goes on to the caller.
        accounting::clearInconsistencies(m_db);
        throw;
    }
    accounting::clearInconsistencies(m_db);
}

QString TF_Erro::technicalDetails() const
{
    const QString crlf = QStringLiteral("\r\n");
    // The memo separates lines with a bare line feed, so its text is split and joined again with
    // CR LF. The technical text is added as it arrived, its own line ends unchanged.
    QStringList shown = m_ui->Memo1->toPlainText().split(QLatin1Char('\n'));
    return QStringLiteral("****** Mensagem Exibida ******") + crlf + shown.join(crlf) + crlf + crlf +
           QStringLiteral("****** Mensagem Técnica ******") + crlf + m_technical + crlf;
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    m_dialogs.copyToClipboard(technicalDetails());
}

} // namespace routing

#include "shell/widgets/tf_erro.h"

#include "shell/core/database.h"
#include "shell/core/error_translation.h"
#include "shell/core/ui.h"
#include "shell/widgets/tf_processar_contabilizacao_inconsistencia.h"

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
    , m_ui(ui)
{
    setObjectName(QStringLiteral("TF_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(479, 208);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image2"));
    icon->setGeometry(24, 12, 53, 57);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setGeometry(24, 72, 305, 90);
    m_memo->viewport()->setAutoFillBackground(true);
    QPalette memoPalette = m_memo->palette();
    memoPalette.setColor(QPalette::Text, QColor(Qt::darkBlue));
    m_memo->setPalette(memoPalette);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_ok->setFlat(true);
    m_ok->setCursor(Qt::PointingHandCursor);
    QFont bold = m_ok->font();
    bold.setBold(true);
    m_ok->setFont(bold);
    m_ok->setStyleSheet(QStringLiteral("color: navy;"));
    m_ok->setGeometry(200, 170, 80, 28);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* menu = new QMenu(m_memo);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* copy = menu->addAction(QStringLiteral("Copiar informações técnicas"));
    copy->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    connect(copy, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
    QAction* close = menu->addAction(QStringLiteral("Fechar"));
    close->setObjectName(QStringLiteral("Fechar1"));
    close->setShortcut(QKeySequence(Qt::Key_Return));
    close->setShortcutContext(Qt::WidgetShortcut);
    m_memo->addAction(close);
    connect(close, &QAction::triggered, this, &QDialog::accept);
    m_memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_memo, &QWidget::customContextMenuRequested, this, [this, menu](const QPoint& at) {
        menu->popup(m_memo->mapToGlobal(at));
    });
}

void TF_Erro::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0x80, 0x80, 0x80));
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
    m_technical = errorText;
    m_memo->setPlainText(translatedMessage(m_db, errorText));
    m_ui.execModal(this);
}

void TF_Erro::processAccountingError()
{
    accounting::recordInconsistencies(m_db);
    try {
        TF_ProcessarContabilizacaoInconsistencia window(m_db, m_ui);
        window.Q_Inconsistencia();
        if (window.rowCount() > 0)
            m_ui.execModal(&window);
    } catch (...) {
        accounting::clearInconsistencies(m_db);
        throw;
    }
    accounting::clearInconsistencies(m_db);
}

QString TF_Erro::technicalDetails() const
{
    const QString crlf = QStringLiteral("\r\n");
    QStringList shown = m_memo->toPlainText().split(QLatin1Char('\n'));
    return QStringLiteral("****** Mensagem Exibida ******") + crlf + shown.join(crlf) + crlf + crlf +
           QStringLiteral("****** Mensagem Técnica ******") + crlf + m_technical + crlf;
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    m_ui.copyToClipboard(technicalDetails());
}

} // namespace routing

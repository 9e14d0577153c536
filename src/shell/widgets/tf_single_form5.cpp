/*
 * Builds a top-level window with a tool-bar strip, a content area and a popup menu, then steers
 * Enter and Esc for whatever it contains. Esc, the menu entry and the exit button all end in the
 * virtual B_SairClick, so one override in a derived window changes all three. Enter takes another
 * path: an application-wide event filter, active from construction to destruction, hands it to
 * FormKeyPress, which moves the focus or leaves the key to the control.
 */
#include "shell/widgets/tf_single_form5.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace routing {

namespace {

void styleToolButton(QToolButton* button)
{
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumSize(70, 26 + 16);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor(Qt::darkBlue));
    button->setPalette(palette);
}

// Null gives false, because qobject_cast passes null through; FormKeyPress needs this when the
// focused widget has no parent.
bool isMultiLineText(QWidget* widget)
{
    return qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget);
}

} // namespace

TF_Single_Form5::TF_Single_Form5(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TF_Single_Form5"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel_ToolBar"));
    m_panel->setAutoFillBackground(true);
    m_panel->setPalette(QPalette(Qt::white));
    m_panel->setFrameShape(QFrame::NoFrame);
    // The id selector keeps the border and background off the buttons inside the panel.
    m_panel->setStyleSheet(QStringLiteral("#Panel_ToolBar { background: white; border-bottom: 1px solid gray; }"));
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 5, 0, 1);
    panelLayout->setSpacing(0);
    m_toolBar = new QToolBar(m_panel);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    panelLayout->addWidget(m_toolBar);
    layout->addWidget(m_panel);

    m_content = new QVBoxLayout;
    // Stretch 1 gives the content the height that the strip leaves over.
    layout->addLayout(m_content, 1);

    m_sair = new QToolButton(m_toolBar);
    m_sair->setObjectName(QStringLiteral("B_Sair"));
    m_sair->setText(QStringLiteral("&Sair"));
    m_sair->setToolTip(QStringLiteral("Fechar a tela"));
    m_sair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    styleToolButton(m_sair);
    m_toolBar->addWidget(m_sair);
    connect(m_sair, &QToolButton::clicked, this, &TF_Single_Form5::B_SairClick);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* sair = m_popup->addAction(QStringLiteral("&Sair"));
    sair->setObjectName(QStringLiteral("Sair1"));
    sair->setShortcut(QKeySequence(Qt::Key_Escape));
    sair->setShortcutContext(Qt::WindowShortcut);
    // The window must own the action too, or Esc would not fire while the menu is closed.
    addAction(sair);
    connect(sair, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_popup->popup(mapToGlobal(at));
    });

    qApp->installEventFilter(this);
    // Creation lets pending window messages run, as the host's windows do.
    QApplication::processEvents();
}

TF_Single_Form5::~TF_Single_Form5()
{
    // Removed first, so that no event is filtered through this object while its base class is
    // being torn down.
    qApp->removeEventFilter(this);
}

QToolButton* TF_Single_Form5::addToolButton(const QString& objectName, const QString& caption, const QString& hint)
{
    // Only the first added button gets a separator, which sets B_Sair apart from the rest.
    if (m_firstCustomButton) {
        m_toolBar->addSeparator();
        m_firstCustomButton = false;
    }
    auto* button = new QToolButton(m_toolBar);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolTip(hint);
    styleToolButton(button);
    m_toolBar->addWidget(button);
    return button;
}

void TF_Single_Form5::setToolButtonShown(QToolButton* button, bool shown)
{
    const QList<QAction*> actions = m_toolBar->actions();
    for (QAction* action : actions) {
        // The bar wraps each added widget in an action, so the button's action is found by
        // comparing widgets.
        if (m_toolBar->widgetForAction(action) == button)
            action->setVisible(shown);
    }
    button->setVisible(shown); // at once, not when the bar is next laid out
}

void TF_Single_Form5::setModalResult(int result)
{
    // Stored as a dynamic property; setting it does not close the window.
    setProperty("modalResult", result);
}

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    // Going through click() means that a disabled button blocks Esc and the menu entry as well.
    m_sair->click();
}

bool TF_Single_Form5::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees the whole application's events, so keys for other windows, or for objects
    // that are not widgets, pass untouched.
    if (!widget || widget->window() != this)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    return FormKeyPress(widget);
}

bool TF_Single_Form5::FormKeyPress(QWidget* focused)
{
    // Multi-line text keeps its Enter; everything else, grids included, moves on like Tab.
    if (isMultiLineText(focused) || isMultiLineText(focused->parentWidget()))
        return false;
    // The key is consumed even if the focus cannot move, so a focused button is not pressed by
    // Enter.
    focusNextPrevChild(true);
    return true;
}

} // namespace routing

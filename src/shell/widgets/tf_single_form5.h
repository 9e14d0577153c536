#pragma once

#include <QWidget>

class QAction;
class QFrame;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace routing {

// The look and keyboard behaviour most of the module's windows share: a white tool-bar strip with
// "&Sair" first, Esc to close, Enter moving to the next control.
class TF_Single_Form5 : public QWidget {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    QToolButton* B_Sair() const { return m_sair; }
    QToolBar* ToolBar1() const { return m_toolBar; }
    // Where derived windows put their content, below the tool bar.
    QVBoxLayout* contentLayout() const { return m_content; }

    // Adds a tool-bar button to the right of the ones already there.
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QString& hint);
    // Shows or hides a button of the tool bar. (The bar's layout puts back a button hidden by hand: its
    // action says whether it is shown.)
    void setToolButtonShown(QToolButton* button, bool shown);

    // Result code a modal caller reads when the window is closed.
    void setModalResult(int result);

public Q_SLOTS:
    virtual void B_SairClick();
    void Sair1Click();

protected:
    // Keys reach the window before its controls (Enter handling).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Handles an Enter pressed anywhere in the window; true when the key is swallowed.
    bool FormKeyPress(QWidget* focused);

private:
    QFrame* m_panel;
    QToolBar* m_toolBar;
    QToolButton* m_sair;
    QMenu* m_popup;
    QVBoxLayout* m_content;
    bool m_firstCustomButton = true;
};

} // namespace routing

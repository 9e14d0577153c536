#pragma once

#include <QElapsedTimer>
#include <QString>

namespace routing {

// The progress panel long runs report to (the routing screen's, or nothing on the command line).
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setLabel(const QString& text) = 0;
    virtual void setMaximum(int maximum) = 0;
    virtual void setPosition(int position) = 0;
    // Repaints and lets pending window messages run.
    virtual void repaint() = 0;

    // Shown at position 0 with an empty label and painted at once, as a button's work starts.
    void start()
    {
        show();
        setPosition(0);
        setLabel({});
        repaint();
    }
};

class NoProgress : public ProgressDisplay {
public:
    void show() override {}
    void hide() override {}
    void setLabel(const QString&) override {}
    void setMaximum(int) override {}
    void setPosition(int) override {}
    void repaint() override {}
};

// Moves a progress display once per record but repaints it at a bounded rate, so the user sees it
// move without every record paying for a repaint.
class ThrottledProgress {
public:
    explicit ThrottledProgress(ProgressDisplay& display, int intervalMs = 50)
        : m_display(display)
        , m_intervalMs(intervalMs)
    {
        m_sinceRepaint.start();
    }
    void step(int position)
    {
        if (m_sinceRepaint.elapsed() < m_intervalMs)
            return;
        m_display.setPosition(position);
        m_display.repaint();
        m_sinceRepaint.restart();
    }

private:
    ProgressDisplay& m_display;
    int m_intervalMs;
    QElapsedTimer m_sinceRepaint;
};

} // namespace routing

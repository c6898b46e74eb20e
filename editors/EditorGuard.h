#pragma once
// What keeps an editor window from losing work without a word: the question
// before edits are discarded, and the question (with a copy of the old file)
// before a file that could not be read on opening is replaced.

#include <QString>

class QWidget;
struct AppContext;

class EditorGuard
{
public:
    EditorGuard(QWidget *window, const AppContext &context);

    // After each load: whether the file was reported as unreadable.
    void loaded(bool reported) { m_reported = reported; }
    // After a save: the file is the window's own again.
    void saved() { m_reported = false; }
    bool reported() const { return m_reported; }

    // Whether the window may close: nothing changed, or the user lets the changes go.
    bool mayDiscard(bool modified) const;
    // Whether `path` may be replaced now. A file reported on opening is
    // replaced only when the user agrees, and only once its old bytes are kept
    // as `path`.bak; a failed copy is reported and refuses.
    bool mayReplace(const QString &path) const;

private:
    QWidget *m_window;
    const AppContext &m_context;
    bool m_reported = false;
};

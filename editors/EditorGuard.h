#pragma once
// What keeps an editor window from losing work without a word: the question
// before edits are discarded, the question (with a copy of the old file)
// before a file that could not be read on opening is replaced, and the
// question before a file another program changed since the load is saved over.

#include "model/ConfigurationAccess.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QWidget;
struct AppContext;

class EditorGuard
{
public:
    EditorGuard(QWidget *window, const AppContext &context);

    // The configuration of `path` opened for reading it, what a killed change
    // left put right first; null when another program keeps it (the window
    // then reads the files as they are). Held until the load is done.
    std::unique_ptr<ConfigurationAccess> beginLoad(const QString &path) const;
    // After each load of `path`: whether the file was reported as unreadable.
    void loaded(bool reported, const QString &path);
    // After a save of `path`: the file is the window's own again.
    void saved(const QString &path);
    bool reported() const { return m_reported; }

    // Whether the window may close: nothing changed, or the user lets the changes go.
    bool mayDiscard(bool modified) const;
    // Whether `path` may be replaced now. A file reported on opening is
    // replaced only when the user agrees, and only once its old bytes are kept
    // as `path`.bak; a failed copy is reported and refuses.
    bool mayReplace(const QString &path) const;

    // What the file held: its bytes (or their digest), or why it could not be read.
    struct FileState
    {
        int failure = -1; // the read's status, -1 when read
        bool digest = false;
        QByteArray bytes;
        bool operator==(const FileState &) const = default;
    };

    // The configuration of `path` opened for the save, once the user may
    // replace it (mayReplace) and agrees to save over changes another program
    // made since the load; null, with the reason shown, when not. Held until the save is done.
    std::unique_ptr<ConfigurationAccess> beginSave(const QString &path) const;

private:
    QWidget *m_window;
    const AppContext &m_context;
    bool m_reported = false;
    FileState m_loadedState; // what the file held at the load
};

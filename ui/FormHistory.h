#pragma once
// Undo and redo over a form: the window's values (a value type with ==) as
// they stood before and after each change of its line edits, check boxes and
// lists. Typing in one field makes one step until another field changes.
//
//   auto *history = new FormHistory<CommunicationSettings>(window, [&] { return values(); },
//                                                 [&](const CommunicationSettings &v) { setValues(v); });

#include "ui/UndoHistory.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <functional>

class QWidget;

class FormHistoryBase : public UndoHistory
{
    Q_OBJECT
public:
    explicit FormHistoryBase(QWidget &form);

protected:
    QObject *m_source = nullptr; // the field that changed last
    bool m_applying = false;
};

template<class Values>
class FormHistory : public FormHistoryBase
{
public:
    FormHistory(QWidget &form, std::function<Values()> get, std::function<void(const Values &)> set)
        : FormHistoryBase(form)
        , m_get(std::move(get))
        , m_set(std::move(set))
        , m_recorded(m_get())
    {
    }

    void restart() override
    {
        m_recorded = m_get();
        m_source = nullptr;
        stack()->clear();
    }

    void record() override
    {
        if (m_applying)
            return;
        Values now = m_get();
        if (now == m_recorded)
            return;
        stack()->push(new Step(this, m_source, m_recorded, now));
        m_recorded = std::move(now);
    }

private:
    class Step : public QUndoCommand
    {
    public:
        Step(FormHistory *history, QObject *source, Values before, Values after)
            : m_history(history)
            , m_source(source)
            , m_before(std::move(before))
            , m_after(std::move(after))
        {
        }
        int id() const override { return 1; }
        bool mergeWith(const QUndoCommand *other) override
        {
            const auto *next = static_cast<const Step *>(other);
            if (!m_source || next->m_source != m_source)
                return false;
            m_after = next->m_after;
            return true;
        }
        void undo() override { m_history->apply(m_before); }
        void redo() override
        {
            if (m_done) // pushed after the change was made
                m_history->apply(m_after);
            m_done = true;
        }

    private:
        FormHistory *m_history;
        QObject *m_source;
        Values m_before;
        Values m_after;
        bool m_done = false;
    };

    void apply(const Values &values)
    {
        m_applying = true;
        m_set(values);
        m_applying = false;
        m_recorded = values;
        m_source = nullptr; // typing after an undo starts a new step
    }

    std::function<Values()> m_get;
    std::function<void(const Values &)> m_set;
    Values m_recorded;
};
